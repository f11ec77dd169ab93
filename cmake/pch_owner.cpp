// The object that owns a shared precompiled header; it holds no code.
