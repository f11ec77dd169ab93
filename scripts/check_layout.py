#!/usr/bin/env python3
"""Keeps the source layout's dependency rules.

- The big parts depend one way: kit on nothing else, cloud on kit, engine on kit, server on cloud and kit,
  host on engine and kit, app on kit, cloud and engine.
- In app/, common/ and theme/ know no feature (nor the shell); theme/ does not lean on common/ either.
- A feature never includes a view (a screen, a sheet, a widget) of another feature or of the shell: it opens
  another feature's pages through a destination. The few components a feature shares with the others are
  named in SHARED below; a screen is never among them.
- The shell and the module's root files compose everything and may include anything of the app.
- The local cloud's routes (cloud/local/api/) are laid out as the app is: each feature's routes and their
  helpers in a folder named as the app's feature folder (api/business/counter/ as app/business/counter/).
  A feature's route folder includes no other feature's; what several features use lives at the api root
  (the router, its types, the context and the helpers every feature uses) or in api/common/, and knows no
  feature. Neither holds a feature's routes: no *_routes.cpp there but the shared ones in ROOT_ROUTES.

usage: check_layout.py [ROOT]        checks the sources under ROOT (default: the repository)
       check_layout.py --self-test   plants breaking includes in a copy of a small tree and expects each caught
"""

import pathlib
import re
import sys
import tempfile

PARTS = {
    "kit": {"kit"},
    "cloud": {"cloud", "kit"},
    "engine": {"engine", "kit"},
    "server": {"server", "cloud", "kit"},
    "host": {"host", "engine", "kit"},
    "app": {"app", "kit", "cloud", "engine"},
}
NEUTRAL = {"common", "theme"}  # app/ folders that are no feature
COMPOSERS = {"shell", ""}  # "" is a file at app/ itself (the module's entry and root view)

# Components that their feature lends to the others' views, as app-relative paths without extension.
SHARED = {
    "accounts/verification/account_next_step_card",  # the home feed's next-step card
    "business/products/product_message_card",  # a shared product as the conversation draws it
    "business/profile_businesses_section",  # the profiles' businesses
    "learning/profile_certificates_section",  # the profiles' certificates
    "business/partner_profile_card",  # the settings hub's partner card
    "feed/composer/feed_composer",  # a product's for-sale post opens it as a sheet
    "admin/console/release_announcement_card",  # the chat list's "what's new" card
    "wallet/payment_confirmation",  # payee and amount before the PIN, wherever a payment is made
    "wallet/send_money",  # Send money's person picker: the feed's rail, a business document's customer
    "assistant/kesu_avatar",
    "rides/location_map_view",  # the app's own map: the console draws service areas on it
    "assistant/kesu_document_card",  # the brand kit shows what it made in the assistant's document card
    "business/team/pending_team_invites",  # the profile hub and the notifications page
    "chat/bubbles/location_message_card",  # also the location view's card
    "chat/inbox/home_actions",  # the home pages' header actions
    "chat/share/chat_picker_sheet",
    "chat/media/viewer_image",  # the feed pages through the same picture pages
    "chat/share/share_message_card",
    "feed/profile_pictures_grid",
    "feed/cards/feed_share_sheet",  # Flow's picture posts share through it
    "feed/profile_posts_list",
    "flows/flow_video_tile_grid",
    "people/contact_invite_sheet",
    "people/follow_counts_bar",
    "people/person_suggest_field",  # naming a person, as the ride hub names its drivers
    "people/suggested_people",
    "people/user_avatar",
    "shell/home/home_overflow_menu",
    "stories/status_avatar",
    "stories/status_tray",
    "wallet/pin/require_payment_pin",
    "wallet/receipt_share_sheet",  # the shelf's labels and goods-in notes print and share through it
    "wallet/wallet_payment_code",  # the payment QR that the business wallet's views draw too
    "business/wallet/transfer_name_notice",  # the wallet's bank transfer panel explains its number with it
}

API = "cloud/local/api"
API_SHARED = {"", "common"}  # the api root ("") and its shared helpers' folder
ROOT_ROUTES = {"file_routes.cpp", "media_routes.cpp"}  # downloads and translation, for every feature

INCLUDE = re.compile(r'^\s*#\s*include\s+"((app|kit|cloud|engine|host|server)/[^"]+)"', re.M)
CLASS = re.compile(r"^\s*(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*([^{;]+)\{", re.M)
QT_VIEWS = set(
    "QWidget QFrame QLabel QAbstractButton QPushButton QToolButton QLineEdit QTextEdit QPlainTextEdit QDialog "
    "QScrollArea QAbstractScrollArea QListView QTableView QTreeView QAbstractItemView QStyledItemDelegate "
    "QAbstractItemDelegate QStackedWidget QMenu QCheckBox QComboBox QSlider QProgressBar QTextBrowser QSplitter "
    "QTabBar QMainWindow".split()
)
# Views that are built by functions rather than classes still carry a view's name.
VIEW_NAME = re.compile(
    r"_(screen|sheet|dialog|card|bar|tile|views?|grid|menu|prompt|banner|badge|bubble|avatar|page|tray|nudge|strip|row)$"
)


def sources(root, part):
    base = root / part
    return [p for p in base.rglob("*") if p.suffix in (".h", ".cpp")] if base.is_dir() else []


def view_headers(root):
    """App headers (app-relative, no extension) that declare a widget class, directly or through other classes."""
    bases, declared = {}, {}
    for part in ("kit", "app"):
        for header in (p for p in sources(root, part) if p.suffix == ".h"):
            for m in CLASS.finditer(header.read_text(errors="replace")):
                bases[m.group(1)] = [b.strip().split()[-1].split("::")[-1] for b in m.group(2).split(",") if b.strip()]
                declared.setdefault(header, []).append(m.group(1))
    widgets = set(QT_VIEWS)
    grew = True
    while grew:
        grew = False
        for name, of in bases.items():
            if name not in widgets and any(b in widgets for b in of):
                widgets.add(name)
                grew = True
    app = root / "app"
    return {
        str(h.relative_to(app).with_suffix(""))
        for h, names in declared.items()
        if h.is_relative_to(app) and any(n in widgets for n in names)
    }


def feature_of(app_relative):
    parts = app_relative.split("/")
    return parts[0] if len(parts) > 1 else ""


def api_folder_of(api_relative):
    """The api folder a path of cloud/local/api/ lies in: its feature's (with any subfolder), or "" at the root."""
    parts = pathlib.PurePosixPath(api_relative).parts
    return "/".join(parts[:-1])


def check_api(root):
    """The local cloud's routes by feature, as the app is laid out."""
    api = root / API
    if not api.is_dir():
        return []
    faults = []
    for folder in sorted(p for p in api.rglob("*") if p.is_dir()):
        rel = str(folder.relative_to(api))
        if rel.split("/")[0] in API_SHARED:
            continue
        app_folder = root / "app" / rel
        if rel.split("/")[0] in NEUTRAL | COMPOSERS or not app_folder.is_dir():
            faults.append(f"{API}/{rel}/: a route folder is named as the app's feature folder, and app/{rel}/ is none")
    for path in sorted(p for p in api.rglob("*") if p.suffix in (".h", ".cpp")):
        rel = str(path.relative_to(api))
        folder = api_folder_of(rel)
        feature = folder.split("/")[0]
        if feature in API_SHARED and path.name.endswith("_routes.cpp") and not (feature == "" and path.name in ROOT_ROUTES):
            faults.append(f"{API}/{rel}: a feature's routes live in its folder, not in the api's shared files")
        text = path.read_text(errors="replace")
        for m in INCLUDE.finditer(text):
            target = m.group(1)
            if not target.startswith(API + "/"):
                continue
            theirs = api_folder_of(target[len(API) + 1 :]).split("/")[0]
            if theirs in API_SHARED or theirs == feature:
                continue
            where = f"{API}/{rel}:{text.count(chr(10), 0, m.start()) + 1}"
            if feature in API_SHARED:
                faults.append(f"{where}: the api's shared helpers know no feature, but include {target}")
            else:
                faults.append(f"{where}: {feature}/ includes another feature's routes folder ({target}); share it at the api root")
    return faults


def check(root):
    root = pathlib.Path(root)
    views = view_headers(root)
    faults = check_api(root)
    for part, allowed in PARTS.items():
        for path in sources(root, part):
            text = path.read_text(errors="replace")
            rel = path.relative_to(root)
            for m in INCLUDE.finditer(text):
                target, target_part = m.group(1), m.group(2)
                line = text.count("\n", 0, m.start()) + 1
                where = f"{rel}:{line}"
                if target_part not in allowed:
                    faults.append(f"{where}: {part}/ may not include {target}")
                    continue
                if part != "app" or target_part != "app":
                    continue
                source = str(rel.relative_to("app").with_suffix(""))
                included = str(pathlib.PurePosixPath(target).relative_to("app").with_suffix(""))
                mine, theirs = feature_of(source), feature_of(included)
                if mine == theirs:
                    continue
                if mine in NEUTRAL:
                    if theirs not in NEUTRAL or mine == "theme":
                        faults.append(f"{where}: {mine}/ knows no feature, but includes {target}")
                    continue
                if mine in COMPOSERS or theirs in NEUTRAL:
                    continue
                is_view = included in views or bool(VIEW_NAME.search(included.rsplit("/", 1)[-1]))
                if is_view and included not in SHARED:
                    faults.append(
                        f"{where}: {target} is a view of {theirs or 'the module root'}; open its page through a "
                        "destination, or share the component from its feature"
                    )
    return faults


def self_test():
    """A tiny tree that passes, then each planted fault alone must be reported."""
    clean = {
        "kit/value.h": "#pragma once\n",
        "cloud/store.h": '#pragma once\n#include "kit/value.h"\n',
        "app/common/busy_button.h": "#pragma once\nclass BusyButton : public QPushButton {};\n",
        "app/people/user_avatar.h": "#pragma once\nclass UserAvatar : public QWidget {};\n",
        "app/wallet/wallet_screen.h": '#pragma once\n#include "app/common/busy_button.h"\nclass WalletScreen : public QWidget {};\n',
        "app/wallet/payment_service.h": "#pragma once\nclass PaymentService {};\n",
        "app/chat/chat_screen.cpp": '#include "app/wallet/payment_service.h"\n#include "app/people/user_avatar.h"\n',
        "app/shell/home_shell_view.cpp": '#include "app/wallet/wallet_screen.h"\n',
        "cloud/local/api/router.h": '#pragma once\n#include "kit/value.h"\n',
        "cloud/local/api/routes.cpp": '#include "cloud/local/api/router.h"\n',
        "cloud/local/api/file_routes.cpp": '#include "cloud/local/api/router.h"\n',
        "cloud/local/api/common/wallet_rails.h": '#pragma once\n#include "cloud/local/api/router.h"\n',
        "cloud/local/api/wallet/wallet_routes.cpp": '#include "cloud/local/api/common/wallet_rails.h"\n',
        "cloud/local/api/wallet/bills/bill_routes.cpp": '#include "cloud/local/api/wallet/wallet_pin.h"\n',
        "cloud/local/api/chat/chat_routes.cpp": '#include "cloud/local/api/routes.h"\n',
        "app/wallet/bills/bill_service.h": "#pragma once\nclass BillService {};\n",
    }
    planted = {
        "a feature includes another feature's screen": ("app/chat/chat_screen.cpp", '#include "app/wallet/wallet_screen.h"\n'),
        "common includes a feature": ("app/common/busy_button.h", '#include "app/wallet/payment_service.h"\n'),
        "kit includes the app": ("kit/value.h", '#include "app/people/user_avatar.h"\n'),
        "cloud includes the app": ("cloud/store.h", '#include "app/wallet/payment_service.h"\n'),
        "a feature includes a view of the shell": ("app/people/user_avatar.h", '#include "app/shell/home_shell_view.h"\n'),
        "a feature's routes at the api root": ("cloud/local/api/chat_routes.cpp", '#include "cloud/local/api/router.h"\n'),
        "a feature's routes among the shared helpers": ("cloud/local/api/common/wallet_routes.cpp", ""),
        "a feature's route folder includes another's": (
            "cloud/local/api/chat/chat_routes.cpp",
            '#include "cloud/local/api/wallet/wallet_pin.h"\n',
        ),
        "a shared helper includes a feature": ("cloud/local/api/common/wallet_rails.h", '#include "cloud/local/api/chat/chat_rooms.h"\n'),
        "a route folder the app has no feature of": ("cloud/local/api/payments/pay_routes.cpp", ""),
        "a route subfolder the app's feature lacks": ("cloud/local/api/wallet/cards/card_routes.cpp", ""),
    }
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)

        def write(files):
            for rel, text in files.items():
                (root / rel).parent.mkdir(parents=True, exist_ok=True)
                (root / rel).write_text(text)

        write(clean)
        (root / "app/shell/home_shell_view.h").write_text("#pragma once\nclass HomeShellView : public QWidget {};\n")
        if check(root):
            failures.append(f"the clean tree was refused: {check(root)}")
        for what, (rel, line) in planted.items():
            write({rel: clean.get(rel, "") + line})
            if not check(root):
                failures.append(f"not caught: {what}")
            if rel in clean:
                write({rel: clean[rel]})
            else:
                (root / rel).unlink()
                if not any((root / rel).parent.iterdir()):
                    (root / rel).parent.rmdir()
    for f in failures:
        print(f)
    print("self-test " + ("failed" if failures else "passed"))
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    faults = check(root)
    for shared in sorted(SHARED):
        if not (root / "app" / (shared + ".h")).exists():
            faults.append(f"scripts/check_layout.py: the shared component {shared} does not exist")
        if shared.endswith("_screen"):
            faults.append(f"scripts/check_layout.py: {shared} is a screen; screens open through destinations")
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} fault(s) break the layout's rules")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
