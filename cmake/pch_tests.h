#pragma once
// The tests' precompiled header: the Widgets one plus Qt Test and the Qt headers that tests include most.
// Built at the tests' optimisation level, which differs from the libraries' (see talvik_test_flags).
#include "pch_widgets.h"
#ifdef __cplusplus
#include <QBuffer>
#include <QElapsedTimer>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#endif
