// What only the Qt backend draws and does itself: the window's frame and flags, the window menu
// as a popup, the IP address control's fields, the log's frame and colours, the minimised
// window's icon.
#include "platform/qt/LogView.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtWindowAccess.h"
#include "tests/ui/TerminalDialogFixture.h"
#include "tests/ui/qt/QtHarness.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

using namespace ui_test;

TEST_F(TerminalDialog, IsAFixedLayoutWindowWithIconAndNoMinimiseOrMaximise) {
    Run([&] {
        QWidget* window = QtWidgetOf(dlg.m_hWnd);
        EXPECT_FALSE(window->windowIcon().isNull());
        // Every size the icon was rendered at, so that nothing is scaled up on a large display.
        const QList<QSize> sizes = window->windowIcon().availableSizes();
        for (int side : {16, 20, 24, 32, 40, 48, 64, 256}) {
            EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
        }
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
        Screenshot(window, "terminal-window");
        // Resizing moves no control.
        const QRect exitBefore = Widget(dlg, IDOK)->geometry();
        // Halving both sides would show in the button's geometry if a layout followed the window's
        // size. Pump lets the resize events be handled before the comparison.
        window->resize(window->width() / 2, window->height() / 2);
        Pump(20);
        EXPECT_EQ(Widget(dlg, IDOK)->geometry(), exitBefore);
    });
}

TEST_F(TerminalDialog, TheAboutBoxOpensFromTheWindowMenu) {
    Run([&] {
        QWidget* window = QtWidgetOf(dlg.m_hWnd);
        bool checked = false;
        // The menu runs its own loop: look for it, then for the About box, from timers.
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction* about = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->text() == "&About Pelko...") {
                    about = action;
                }
            }
            ASSERT_NE(about, nullptr);
            // Armed before trigger(), because a modal box can hold that call in a loop of its own
            // until it is dismissed; a timer started after it would then come too late.
            QTimer::singleShot(50, [&] {
                auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->windowTitle(), "About Pelko");
                EXPECT_EQ(box->parentWidget(), window);
                QStringList texts;
                bool icon = false;
                for (QLabel* label : box->findChildren<QLabel*>()) {
                    texts << label->text();
                    icon = icon || !label->pixmap().isNull();
                }
                EXPECT_TRUE(texts.contains("Pelko Version 1.0"));
                EXPECT_TRUE(icon);
                // manhattanLength() adds the horizontal and vertical distance, so centres 2 and 2
                // pixels apart give 4 and pass, while 3 and 2 give 5 and fail. The slack leaves
                // room for rounding when a size is odd.
                EXPECT_LE(
                    (box->geometry().center() - window->geometry().center()).manhattanLength(), 4);
                Screenshot(box, "about-box");
                auto* ok = box->findChild<QPushButton*>();
                ASSERT_NE(ok, nullptr);
                EXPECT_EQ(ok->text(), "OK");
                // An ASSERT that fails returns only from the lambda around it, not from the test.
                // Since this is set after the last of them, the wait at the end fails too when a
                // check was cut short. It is set before Return closes the box and lets the outer
                // code go on.
                checked = true;
                QTest::keyClick(box, Qt::Key_Return);
            });
            about->trigger();
            menu->close();
        });
        QTest::keyClick(window, Qt::Key_Space, Qt::AltModifier);
        EXPECT_TRUE(PumpUntil([&] { return checked; }));
        EXPECT_EQ(QApplication::activeModalWidget(), window);
    });
}

// Each row gives the focus to one control, presses Alt+Space there and closes the menu again from
// a timer, so that the next row starts without a popup.
TEST_F(TerminalDialog, AltSpaceOpensTheWindowMenuWhereverTheFocusIs) {
    Run([&] {
        Type(dlg, IDC_MESSAGE, "keep");
        struct Row {
            const char* name;
            int id;
        };
        const Row rows[] = {{"Exit", IDOK},
                            {"Send", IDC_SEND},
                            {"message field", IDC_MESSAGE},
                            {"IP address control", IDC_REMOTE_ADDRESS},
                            {"log", IDC_LOG}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            dlg.GetDlgItem(row.id)->SetFocus();
            ASSERT_TRUE(PumpUntil([&] { return FocusId() == row.id; }, 500));
            bool menuOpened = false;
            QTimer::singleShot(30, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                menuOpened = menu != nullptr;
                if (menu != nullptr) {
                    menu->close();
                }
            });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space, Qt::AltModifier);
            EXPECT_TRUE(PumpUntil([&] { return menuOpened; }, 1000));
            // These three tell whether the Space also reached the control: on Exit it would have
            // closed the window, in the message field it would have made the text "keep ", and the
            // address must have stayed empty.
            EXPECT_TRUE(QtWidgetOf(dlg.m_hWnd)->isVisible()) << "the window is still open";
            EXPECT_TRUE(Field(IDC_MESSAGE) == _T("keep"));
            EXPECT_TRUE(dlg.m_remoteAddress.IsBlank());
        }
    });
}

TEST_F(TerminalDialog, SentLinesReachTheSettingsFileAndStopSendingIsGreyedInTheMenu) {
    // A null entry removes the whole History section, so the Line1 looked for below can come only
    // from this test's own Send and not from a line that an earlier test left.
    theApp.WriteProfileString(_T("History"), nullptr, nullptr);
    Run([&] {
        TypeAddress(dlg, IDC_REMOTE_ADDRESS, "127.0.0.1");
        TypePort(IDC_REMOTE_PORT, peer.Port());
        Type(dlg, IDC_MESSAGE, "kept on disk");
        Click(dlg, IDC_SEND);
        ASSERT_TRUE(Sent());
        // The user's configuration folder: the test's own, set by its start-up.
        QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Pelko/Pelko.ini"));
        EXPECT_TRUE(PumpUntil(
            [&] {
                // Every try reads the file from its start: close() does nothing on the first
                // round, and from the second it is needed because an open QFile refuses to be
                // opened again. The write may come after Send has finished, so up to two seconds
                // are allowed.
                file.close();
                return file.open(QIODevice::ReadOnly) &&
                       file.readAll().contains("Line1=kept on disk");
            },
            2000));

        QStringList disabled;
        QTimer::singleShot(30, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions()) {
                    if (!action->isSeparator() && !action->isEnabled()) {
                        disabled << action->text();
                    }
                }
                menu->close();
            }
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space, Qt::AltModifier);
        EXPECT_TRUE(PumpUntil([&] { return !disabled.isEmpty(); }, 1000));
        // The whole list is compared, in menu order, so a further greyed item fails as well as a
        // missing one. Nothing is being repeated, recorded or filtered after one plain Send, which
        // leaves these three with nothing to act on.
        EXPECT_EQ(disabled,
                  (QStringList{QStringLiteral("S&top Sending"), QStringLiteral("Stop Recor&ding"),
                               QStringLiteral("Clear Filter")}))
            << "Clear Filter's key is taken in the window menu";
    });
}

// The log's menu (the Menu key) offers "Announce New Lines", checked; turning it off is kept in
// the user's settings and shows unchecked next time.
TEST_F(TerminalDialog, TheLogsMenuTurnsAnnouncingNewLinesOffAndRemembersIt) {
    theApp.WriteProfileString(_T("Log"), nullptr, nullptr);
    Run([&] {
        QWidget* log = Widget(dlg, IDC_LOG);
        // Opens the menu once and gives its items back, with "=on" after a checked one. The texts
        // are gathered before the menu is acted on, so openMenu(true) returns the state before N
        // is pressed and only the next call shows what the key changed.
        auto openMenu = [&](bool choose) {
            QStringList seen;
            QTimer::singleShot(30, [&] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    for (QAction* action : menu->actions()) {
                        if (action->isSeparator()) {
                            continue;
                        }
                        seen << action->text() + (action->isChecked() ? "=on" : "");
                    }
                    if (choose) {
                        QTest::keyClick(menu, Qt::Key_N); // its mnemonic
                    } else {
                        menu->close();
                    }
                }
            });
            log->setFocus();
            QContextMenuEvent asked(QContextMenuEvent::Keyboard, QPoint(4, 4),
                                    log->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(log, &asked);
            PumpUntil([&] { return !seen.isEmpty(); }, 1000);
            return seen;
        };
        EXPECT_EQ(openMenu(true).mid(0, 3),
                  (QStringList{"&Copy", "Select &All", "Announce &New Lines=on"}));
        // The default passed is 1, so 0 can come only from an entry that was really written; a
        // missing one would give 1 and fail.
        EXPECT_EQ(theApp.GetProfileInt(_T("Log"), _T("AnnounceNewLines"), 1), 0);
        EXPECT_EQ(openMenu(false).mid(0, 3),
                  (QStringList{"&Copy", "Select &All", "Announce &New Lines"}));
    });
    theApp.WriteProfileString(_T("Log"), nullptr, nullptr);
}

// Shift+F10 opens the log's menu too (many keyboards have no Menu key), and from the keyboard
// the menu stands at the caret, under its line, as the system's edit control places it.
TEST_F(TerminalDialog, ShiftF10OpensTheLogsMenuAtTheCaret) {
    Run([&] {
        for (int i = 1; i <= 3; ++i) {
            Arrive(test::ToBytes("line " + std::to_string(i)));
            Tick();
        }
        auto* log = static_cast<LogView*>(Widget(dlg, IDC_LOG));
        log->setFocus();
        dlg.m_logEdit.SetSel(9, 9); // line 2, after "l"
        const detail::LogModel& model = log->Model();
        const QPoint caret = log->viewport()->mapToGlobal(
            QPoint(model.CaretX(), model.CaretY() + model.LineHeight()));
        auto openedBy = [&](const std::function<void()>& open) {
            QPoint at(-1, -1);
            QStringList items;
            QTimer::singleShot(30, [&] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    at = menu->pos();
                    for (QAction* action : menu->actions()) {
                        if (!action->isSeparator()) {
                            items << action->text();
                        }
                    }
                    menu->close();
                }
            });
            open();
            PumpUntil([&] { return !items.isEmpty(); }, 1000);
            EXPECT_EQ(items, (QStringList{"&Copy",
                                          "Select &All",
                                          "Announce &New Lines",
                                          "Time of Da&y",
                                          "Time Since &First",
                                          "Time Since &Previous",
                                          "&Sender",
                                          "&Hex",
                                          "Sent &Messages",
                                          "Sa&ve Log As...",
                                          "&Record...",
                                          "Stop Recor&ding",
                                          "C&lear Log",
                                          "&Open Log...",
                                          "F&ind...",
                                          "Find Ne&xt",
                                          "Find Previo&us",
                                          "Filt&er...",
                                          "Clear Fil&ter",
                                          "&Graph..."}));
            return at;
        };
        EXPECT_EQ(openedBy([&] { QTest::keyClick(log, Qt::Key_F10, Qt::ShiftModifier); }), caret);
        EXPECT_EQ(openedBy([&] {
                      QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(4, 4),
                                                log->mapToGlobal(QPoint(4, 4)));
                      QApplication::sendEvent(log, &menuKey);
                  }),
                  caret)
            << "the Menu key: at the caret, not where Qt puts it";
        EXPECT_TRUE(QApplication::focusWidget() == log) << "the focus comes back to the log";
    });
}

namespace {
// The cache folder moved under a file for the test's time: the log's folder cannot be made.
class CacheUnderAFile {
public:
    // The blocker's name is the cache folder's with a suffix, so it lies beside that folder and
    // does not need it to exist. The stream is a temporary that closes at the semicolon, so the
    // file is there before the variable points at it.
    CacheUnderAFile()
        : m_cache(qEnvironmentVariable("XDG_CACHE_HOME").toStdString()),
          m_blocker(m_cache + "-not-a-folder") {
        std::ofstream(m_blocker) << "a file";
        setenv("XDG_CACHE_HOME", m_blocker.c_str(), 1);
    }
    ~CacheUnderAFile() {
        setenv("XDG_CACHE_HOME", m_cache.c_str(), 1);
        std::remove(m_blocker.c_str());
    }
    const std::string& Blocker() const { return m_blocker; }

private:
    // Must stay declared before m_blocker: members are initialised in declaration order, and
    // m_blocker is built from this string.
    std::string m_cache;
    std::string m_blocker;
};
} // namespace

// A log folder that cannot be made (its parent is a file): one box names it and the system's
// reason, and the window goes on showing every message.
TEST_F(TerminalDialog, ALogThatCannotBeKeptOnDiskIsReportedOnceAndTheWindowGoesOn) {
    // in_place builds the object inside the optional. Copying a temporary in would run its
    // destructor at once, which resets the variable and deletes the file, and the log's folder
    // could be made after all.
    std::optional<CacheUnderAFile> cache(std::in_place);
    // Copied, because reset() below destroys the object and the string it refers to, while the
    // text is checked afterwards.
    const std::string blocker = cache->Blocker();
    BoxAnswerer boxes;
    Run([&] {
        for (int i = 1; i <= 3; ++i) {
            Arrive(test::ToBytes("line " + std::to_string(i)));
            Tick();
        }
        EXPECT_EQ(dlg.m_logEdit.GetLineCount(), 4) << "every message shown";
    });
    cache.reset();
    ASSERT_EQ(boxes.Seen().size(), 1u) << "told once";
    const QString text = ToQt(boxes.Seen()[0].text);
    EXPECT_TRUE(text.contains(QString::fromStdString(blocker + "/pelko"))) << text.toStdString();
    EXPECT_TRUE(text.contains("Not a directory")) << text.toStdString();
    EXPECT_EQ(boxes.Seen()[0].icon, static_cast<UINT>(MB_ICONEXCLAMATION));
}

// With no disk to keep it on, the log goes on from memory: the newest lines, within a bound,
// after a line that says how many earlier ones are not shown.
TEST_F(TerminalDialog, ALogThatCannotBeKeptOnDiskShowsTheNewestLinesAndSaysHowManyAreNot) {
    std::optional<CacheUnderAFile> cache(std::in_place);
    BoxAnswerer boxes;
    Run([&] {
        // 60,000 lines of 100 characters: more than memory keeps.
        constexpr int kMessages = 60000;
        FillLog(kMessages);
        Arrive(test::ToBytes("newest"));
        Tick();
        const std::string text = Narrow(LogText());
        const size_t firstBreak = text.find("\r\n");
        const std::string notice = text.substr(0, firstBreak);
        // Skips the four characters of "--- " and reads the number after them; atoll gives 0 where
        // there is none, and the check that hidden is above 0 then fails.
        const long long hidden = std::atoll(notice.c_str() + 4);
        EXPECT_EQ(notice.rfind("--- ", 0), 0u) << notice;
        EXPECT_NE(notice.find("earlier lines are not shown: the log could not be kept on disk"),
                  std::string::npos)
            << notice;
        EXPECT_GT(hidden, 0);
        EXPECT_LT(hidden, kMessages);
        char first[32];
        // Messages are numbered from 0, so when 10000 are hidden, 00000 to 09999 are gone and
        // "message 10000 x" comes first, right behind the notice and its two-character line break.
        // That ties the number in the notice to what was really dropped.
        std::snprintf(first, sizeof first, "message %05lld x", hidden);
        EXPECT_EQ(text.find(first), firstBreak + 2) << text.substr(firstBreak, 40);
        EXPECT_EQ(text.substr(text.size() - 8), "newest\r\n");
        // The three extra lines are the notice, "newest" and the empty line after the last break:
        // with 10000 hidden, 60000 - 10000 + 3 = 50003.
        EXPECT_EQ(dlg.m_logEdit.GetLineCount(), kMessages - static_cast<int>(hidden) + 3);
        EXPECT_LT(text.size(), size_t{5} << 20) << "the memory it keeps is bounded";
    });
    cache.reset();
    EXPECT_EQ(boxes.Seen().size(), 1u) << "told once";
}

TEST_F(TerminalDialog, SendRepeatedlyIsASmallDialogWithItsFieldsNamedForScreenReaders) {
    Run([&] {
        bool checked = false;
        // Has to be arranged before the command is sent: SendMessage returns only when the command
        // is handled, here when Escape has closed the dialog. That is why checked can be tested
        // straight after it without a wait.
        Later(50, [&] {
            CWnd* ask = ActiveModal(dlg);
            ASSERT_NE(ask, nullptr);
            QWidget* window = QtWidgetOf(ask->m_hWnd);
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Send Repeatedly"));
            EXPECT_EQ(QtWidgetOf(ask->GetDlgItem(IDC_REPEAT_INTERVAL)->m_hWnd)->accessibleName(),
                      QStringLiteral("Interval (ms)"));
            EXPECT_EQ(QtWidgetOf(ask->GetDlgItem(IDC_REPEAT_COUNT)->m_hWnd)->accessibleName(),
                      QStringLiteral("Count (0: until stopped)"));
            EXPECT_EQ(FocusId(), 0) << "the focus is in the dialog, not in the terminal";
            EXPECT_TRUE(QApplication::focusWidget() ==
                        QtWidgetOf(ask->GetDlgItem(IDC_REPEAT_INTERVAL)->m_hWnd));
            Screenshot(window, "send-repeatedly");
            // A label's mnemonic takes the focus to its field, as in the dialog manager.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
            EXPECT_TRUE(PumpUntil(
                [&] {
                    return QApplication::focusWidget() ==
                           QtWidgetOf(ask->GetDlgItem(IDC_REPEAT_COUNT)->m_hWnd);
                },
                1000));
            checked = true;
            PressKey(Key::Escape);
        });
        dlg.SendMessage(WM_SYSCOMMAND, IDM_SEND_REPEATEDLY, 0);
        EXPECT_TRUE(checked);
    });
}

TEST_F(TerminalDialog, AnAddressFieldOutOfRangeIsClampedAndExplained) {
    Run([&] {
        BoxAnswerer boxes;
        auto* ip = Widget(dlg, IDC_REMOTE_ADDRESS);
        QLineEdit* first = ip->findChild<QLineEdit*>();
        QTest::mouseClick(first, Qt::LeftButton);
        QTest::keyClicks(first, "300");
        ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == first; }));
        // The value was cut to 255 and left selected, so the digits typed next replace it instead
        // of being added to it.
        EXPECT_EQ(first->text(), "255");
        EXPECT_EQ(first->selectedText(), "255");
        // Each key goes to whatever has the focus at that moment, since the typing moves on
        // through the four fields; sending all of the keys to the first would leave the others
        // blank.
        for (const char c : std::string("255.1.2.3")) {
            QTest::keyClick(QApplication::focusWidget(), c);
        }
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_TRUE(boxes.Seen()[0].text ==
                    _T("300 is not a valid entry. Please specify a value between 0 and 255 for "
                       "this field."));
        EXPECT_EQ(boxes.Seen()[0].icon, MB_ICONEXCLAMATION);
        EXPECT_EQ(boxes.Seen()[0].owner, dlg.m_hWnd);
        DWORD address = 0;
        EXPECT_EQ(dlg.m_remoteAddress.GetAddress(address), 4);
        EXPECT_EQ(address, 0xFF010203u);
    });
}

TEST_F(TerminalDialog, TheLogHasTheThickSunkenFrameItsTemplateAsksFor) {
    Run([&] {
        auto* log = qobject_cast<QFrame*>(Widget(dlg, IDC_LOG));
        auto* list = qobject_cast<QFrame*>(Widget(dlg, IDC_DEVICE_LIST));
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(log->frameShadow(), QFrame::Sunken);
        EXPECT_GT(log->frameWidth(), list->frameWidth());
        EXPECT_GE(log->frameWidth(), 3);
    });
}

TEST_F(TerminalDialog, MinimisedItPaintsItsIconInTheMiddle) {
    Run([&] {
        QWidget* window = QtWidgetOf(dlg.m_hWnd);
        window->showMinimized();
        Pump(20);
        ASSERT_TRUE(dlg.IsIconic());
        // A minimised window shows no controls: the dialog's own painting alone.
        QImage picture(window->size(), QImage::Format_RGB32);
        // The flags leave out DrawChildren, which is part of the default; with it the controls
        // would be painted over the picture.
        window->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // The icon's teal stands where the client area's centre is.
        const QColor centre =
            picture.pixelColor(picture.width() / 2 - 10, picture.height() / 2 - 10);
        EXPECT_EQ(centre, QColor(0x1E, 0x6F, 0x8C));
        window->showNormal();
    });
}

// Dark and high-contrast themes: the log draws in the palette's colours, whatever they are.
TEST_F(TerminalDialog, TheLogDrawsInThePalettesColours) {
    Run([&] {
        Arrive(test::ToBytes(
            "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"));
        Tick();
        const QPalette before = QApplication::palette();
        QPalette dark(QColor(0x30, 0x30, 0x30), QColor(Qt::black));
        dark.setColor(QPalette::Window, Qt::black);
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Text, Qt::white);
        // Base differs from Window, so the background check below can tell which of the two roles
        // the log fills with: black passes, 0x10 grey fails.
        dark.setColor(QPalette::Base, QColor(0x10, 0x10, 0x10));
        dark.setColor(QPalette::ButtonText, Qt::white);
        dark.setColor(QPalette::Highlight, QColor(0xFF, 0xD7, 0x00));
        dark.setColor(QPalette::HighlightedText, Qt::black);
        QApplication::setPalette(dark);
        Pump(50);
        auto* view = qobject_cast<QAbstractScrollArea*>(Widget(dlg, IDC_LOG));
        ASSERT_NE(view, nullptr);
        const QImage picture = view->viewport()->grab().toImage();
        EXPECT_EQ(picture.pixelColor(picture.width() - 5, picture.height() - 5), QColor(Qt::black))
            << "the background is the palette's window colour";
        // Looks at the top 200 by 16 pixels, 3200 in all. lightness() runs from 0 for black to 255
        // for white, so only nearly white pixels count; black text on black would leave the sum at
        // 0.
        int light = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 200; ++x) {
                light += picture.pixelColor(x, y).lightness() > 200 ? 1 : 0;
            }
        }
        EXPECT_GT(light, 50) << "the text is the palette's text colour";
        Screenshot(QtWidgetOf(dlg.m_hWnd), "terminal-window-dark");
        // The palette belongs to the whole application, so it is put back or the tests that follow
        // would run in the dark one.
        QApplication::setPalette(before);
    });
}
