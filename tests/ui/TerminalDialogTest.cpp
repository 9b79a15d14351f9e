// The real terminal dialog, offscreen, with real sockets on loopback.
#include "app/PelkoApp.h"
#include "platform/Resources.h"
#include "platform/WinSock.h"
#include "platform/qt/QtWindowAccess.h"
#include "tests/support/Loopback.h"
#include "tests/ui/DialogHarness.h"
#include "transport/Protocol.h"
#include "ui/PelkoDlg.h"
#include "ui/Resource.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace ui_test;
using test::Bytes;
using test::Frame;
using test::ToBytes;

namespace {

class TerminalDialog : public ::testing::Test {
protected:
    void SetUp() override {
        theApp.m_pMainWnd = &dlg;
        while (ReceivedMessage* m = theApp.m_link.TakeMessage()) {
            delete m;
        }
    }
    void TearDown() override { theApp.m_pMainWnd = nullptr; }

    // Runs the dialog; unless the real timer is wanted, ticks come only from Tick(), and the
    // script starts once the link listens on the default port.
    int Run(const std::function<void()>& script, bool realTimer = false) {
        return RunModal(dlg, [&] {
            if (!realTimer) {
                dlg.KillTimer(REFRESH_TIMER_ID);
                ASSERT_TRUE(test::WaitUntilReceiving(theApp.m_link, peer, DEFAULT_LOCAL_PORT));
            }
            script();
        });
    }
    void Tick() { dlg.SendMessage(WM_TIMER, REFRESH_TIMER_ID, 0); }
    // Queues a message on the link and waits until it is there.
    void Arrive(const Bytes& payload, int port = DEFAULT_LOCAL_PORT) {
        peer.SendTo(port, Frame(0, 0, payload));
        ASSERT_TRUE(PumpUntil([&] {
            theApp.m_link.m_lock.Lock();
            const bool queued = theApp.m_link.m_head != nullptr;
            theApp.m_link.m_lock.Unlock();
            return queued;
        }));
    }
    QString Field(int id) { return LineEdit(dlg, id)->text(); }
    int FocusId() {
        CWnd* focus = CWnd::GetFocus();
        return focus != nullptr ? focus->GetDlgCtrlID() : 0;
    }
    // Where a key goes: the focused control, or the window itself.
    QWidget* KeyTarget() {
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr ? focus : QtWidgetOf(dlg.m_hWnd);
    }
    void Press(int id) { QTest::mouseClick(Widget(dlg, id), Qt::LeftButton); }
    void TypeAddress(const QString& dotted) {
        QWidget* ip = Widget(dlg, IDC_REMOTE_ADDRESS);
        QTest::mouseClick(ip->findChild<QLineEdit*>(), Qt::LeftButton);
        QTest::keyClicks(QApplication::focusWidget(), dotted.section('.', 0, 0));
        for (int i = 1; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Period);
            QTest::keyClicks(QApplication::focusWidget(), dotted.section('.', i, i));
        }
    }
    std::optional<test::Datagram> Sent() { return peer.Receive(std::chrono::milliseconds(2000)); }
    CString LogText() { return dlg.m_logEdit.GetWindowText(); }
    int FirstVisibleLine() {
        return static_cast<int>(dlg.m_logEdit.SendMessage(EM_GETFIRSTVISIBLELINE));
    }

    CPelkoDlg dlg;
    test::UdpPeer peer;
};

} // namespace

TEST_F(TerminalDialog, OpensWithTheTemplateStateAndFocusOnExit) {
    Run([&] {
        EXPECT_EQ(Field(IDC_REMOTE_PORT), "0");
        EXPECT_EQ(Field(IDC_LOCAL_PORT), "3863");
        EXPECT_EQ(Field(IDC_FRAME_ID), "0");
        EXPECT_EQ(Field(IDC_MESSAGE), "");
        EXPECT_TRUE(LogText().IsEmpty());
        EXPECT_TRUE(dlg.m_remoteAddress.IsBlank());
        EXPECT_EQ(dlg.m_deviceList.GetCount(), 0);
        EXPECT_EQ(theApp.m_link.m_port, DEFAULT_LOCAL_PORT);
        EXPECT_EQ(FocusId(), IDOK);

        QWidget* window = QtWidgetOf(dlg.m_hWnd);
        EXPECT_EQ(window->windowTitle(), "Pelko");
        EXPECT_FALSE(window->windowIcon().isNull());
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
        // Centred on the work area, or at its left or top where it is too wide or too tall.
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = window->geometry();
        if (frame.width() <= work.width()) {
            EXPECT_LE(std::abs(frame.center().x() - work.center().x()), 2);
        } else {
            EXPECT_EQ(window->pos().x(), work.left());
        }
        if (frame.height() <= work.height()) {
            EXPECT_LE(std::abs(frame.center().y() - work.center().y()), 2);
        } else {
            EXPECT_EQ(window->pos().y(), work.top());
        }

        CMenu* menu = dlg.GetSystemMenu(FALSE);
        ASSERT_NE(menu, nullptr);
        const UINT count = menu->GetMenuItemCount();
        ASSERT_GE(count, 2u);
        EXPECT_EQ(menu->GetMenuState(count - 2, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
        CString about;
        menu->GetMenuString(count - 1, about, MF_BYPOSITION);
        EXPECT_TRUE(about == _T("&About Pelko..."));
        EXPECT_EQ(menu->GetMenuItemID(static_cast<int>(count) - 1), IDM_ABOUTBOX);

        // Tab stops follow the template order.
        const int order[] = {IDC_REMOTE_ADDRESS,
                             IDC_REMOTE_PORT,
                             IDC_LOCAL_PORT,
                             IDC_DEVICE_LIST,
                             IDC_MESSAGE,
                             IDC_SEND,
                             IDC_LOG,
                             IDC_DISCOVER,
                             IDC_SET_LOCAL_PORT,
                             IDC_FRAME_ID,
                             IDOK};
        for (int id : order) {
            QTest::keyClick(KeyTarget(), Qt::Key_Tab);
            EXPECT_EQ(FocusId(), id);
        }

        Screenshot(window, "terminal-window");
        EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(dlg.m_hIcon));
        // Resizing moves no control.
        const QRect exitBefore = Widget(dlg, IDOK)->geometry();
        window->resize(window->width() / 2, window->height() / 2);
        Pump(20);
        EXPECT_EQ(Widget(dlg, IDOK)->geometry(), exitBefore);
    });
}

TEST_F(TerminalDialog, EnterInTheMessageFieldSendsTheLineAsTyped) {
    Run([&] {
        TypeAddress("127.0.0.1");
        Type(dlg, IDC_REMOTE_PORT, QString::number(peer.Port()));
        Type(dlg, IDC_FRAME_ID, "7");
        Type(dlg, IDC_MESSAGE, "AT\\r\\n\\\\x");
        QTest::keyClick(LineEdit(dlg, IDC_MESSAGE), Qt::Key_Return);
        auto first = Sent();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->bytes, Frame(7, 3863, ToBytes("AT\r\n\\x")));
        // The message field keeps its text; Send sends the same again.
        EXPECT_EQ(Field(IDC_MESSAGE), "AT\\r\\n\\\\x");
        Press(IDC_SEND);
        auto second = Sent();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->bytes, first->bytes);
        EXPECT_EQ(second->fromPort, first->fromPort);
    });
}

TEST_F(TerminalDialog, EnterPressesTheFocusedButtonOrElseSend) {
    // Focus in the device list: Enter goes to the default button, Send.
    Run([&] {
        TypeAddress("127.0.0.1");
        Type(dlg, IDC_REMOTE_PORT, QString::number(peer.Port()));
        Type(dlg, IDC_MESSAGE, "from the list");
        Widget(dlg, IDC_DEVICE_LIST)->setFocus();
        QTest::keyClick(KeyTarget(), Qt::Key_Return);
        auto d = Sent();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->bytes, Frame(0, 3863, ToBytes("from the list")));
    });
    // Focus on Exit: Enter presses Exit.
    CPelkoDlg second;
    theApp.m_pMainWnd = &second;
    EXPECT_EQ(RunModal(second,
                       [&] {
                           Widget(second, IDOK)->setFocus();
                           QTest::keyClick(Widget(second, IDOK), Qt::Key_Return);
                       }),
              IDOK);
}

TEST_F(TerminalDialog, NumericFieldsReadAsTheCLibraryDoes) {
    Run([&] {
        TypeAddress("127.0.0.1");
        Type(dlg, IDC_REMOTE_PORT, QString::number(peer.Port()));
        struct Row {
            const char* typed;
            std::uint32_t id;
        };
        const Row rows[] = {{" 7 ", 7}, {"7x", 7}, {"+7", 7}, {"-1", 4294967295u}, {"0012", 12}};
        BoxAnswerer boxes;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.typed);
            Type(dlg, IDC_FRAME_ID, row.typed);
            Press(IDC_SEND);
            auto d = Sent();
            ASSERT_TRUE(d);
            EXPECT_EQ(TerminalId(d->bytes.data()), row.id);
        }
        EXPECT_TRUE(boxes.Seen().empty());
        // -1 was read last but one; after a displayed message the field shows the value read.
        Type(dlg, IDC_FRAME_ID, "-1");
        Press(IDC_SEND);
        ASSERT_TRUE(Sent());
        Arrive(ToBytes("x"));
        Tick();
        EXPECT_EQ(Field(IDC_FRAME_ID), "4294967295");
    });
}

TEST_F(TerminalDialog, AnUnreadableFieldIsReportedAndTheLineGoesOutWithThePreviousValues) {
    Run([&] {
        TypeAddress("127.0.0.1");
        Type(dlg, IDC_REMOTE_PORT, QString::number(peer.Port()));
        Type(dlg, IDC_FRAME_ID, "5");
        Type(dlg, IDC_MESSAGE, "one");
        Press(IDC_SEND);
        ASSERT_TRUE(Sent());

        struct Row {
            const char* name;
            int field;
            const char* typed;
            const char* message;
        };
        const Row rows[] = {
            {"letters in the remote port", IDC_REMOTE_PORT, "abc", "Please enter an integer."},
            {"empty ID", IDC_FRAME_ID, "", "Please enter a positive integer."},
            {"blank ID", IDC_FRAME_ID, "   ", "Please enter a positive integer."},
            {"sign without digits", IDC_REMOTE_PORT, "-x", "Please enter an integer."},
            {"ID beyond 32 bits", IDC_FRAME_ID, "4294967296", "Please enter a positive integer."},
            {"port beyond 32 bits", IDC_REMOTE_PORT, "2147483648", "Please enter an integer."},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            Type(dlg, row.field, row.typed);
            // Fields after the failing one are not read: the ID typed here is not used
            // when the remote port fails.
            if (row.field == IDC_REMOTE_PORT) {
                Type(dlg, IDC_FRAME_ID, "9");
            }
            Type(dlg, IDC_MESSAGE, "two");
            BoxAnswerer boxes;
            Press(IDC_SEND);
            ASSERT_EQ(boxes.Seen().size(), 1u);
            EXPECT_EQ(boxes.Seen()[0].text, row.message);
            EXPECT_EQ(boxes.Seen()[0].caption, "Pelko");
            EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Warning);
            EXPECT_EQ(boxes.Seen()[0].owner, QtWidgetOf(dlg.m_hWnd));
            EXPECT_TRUE(PumpUntil([&] { return FocusId() == row.field; }, 500));
            EXPECT_EQ(LineEdit(dlg, row.field)->selectedText(), QString(row.typed));
            auto d = Sent();
            ASSERT_TRUE(d) << "the line is still sent";
            if (row.field == IDC_REMOTE_PORT) {
                // Previous port (it arrived), previous ID, previous message.
                EXPECT_EQ(d->bytes, Frame(5, 3863, ToBytes("one")));
            } else {
                EXPECT_EQ(d->bytes, Frame(5, 3863, ToBytes("two")));
            }
            // Back to readable values, read by one more line.
            Type(dlg, row.field, row.field == IDC_FRAME_ID ? "5" : QString::number(peer.Port()));
            Type(dlg, IDC_FRAME_ID, "5");
            Type(dlg, IDC_MESSAGE, "one");
            Press(IDC_SEND);
            ASSERT_TRUE(Sent());
        }
    });
}

TEST_F(TerminalDialog, ALineTooLongForOneDatagramIsRefusedWithAWarning) {
    Run([&] {
        TypeAddress("127.0.0.1");
        Type(dlg, IDC_REMOTE_PORT, QString::number(peer.Port()));
        LineEdit(dlg, IDC_MESSAGE)->setText(QString(256, 'z'));
        BoxAnswerer boxes;
        Press(IDC_SEND);
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Warning);
        EXPECT_FALSE(peer.Receive(std::chrono::milliseconds(200)));
        LineEdit(dlg, IDC_MESSAGE)->setText(QString(255, 'z'));
        Press(IDC_SEND);
        auto d = Sent();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->bytes.size(), 12u + 255u);
    });
}

TEST_F(TerminalDialog, SetMovesTheReceivePort) {
    Run([&] {
        const int port = test::FreeUdpPort();
        Type(dlg, IDC_LOCAL_PORT, QString::number(port));
        Press(IDC_SET_LOCAL_PORT);
        ASSERT_TRUE(test::WaitUntilReceiving(theApp.m_link, peer, port));
        peer.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("old port")));
        peer.SendTo(port, Frame(0, 0, ToBytes("new port")));
        Pump(100);
        Tick();
        EXPECT_TRUE(LogText() == _T("new port\r\n"));

        // 70000 binds its low 16 bits: 4464.
        Type(dlg, IDC_LOCAL_PORT, "70000");
        Press(IDC_SET_LOCAL_PORT);
        EXPECT_EQ(theApp.m_link.m_port, 70000);
        ASSERT_TRUE(test::WaitUntilReceiving(theApp.m_link, peer, 4464));
        Arrive(ToBytes("4464"), 4464);
        Tick();
        EXPECT_TRUE(LogText() == _T("new port\r\n4464\r\n"));
    });
}

TEST_F(TerminalDialog, ExitNeedsReadableFieldsWhileEscapeClosesAtOnce) {
    BoxAnswerer boxes;
    const int result = Run([&] {
        Type(dlg, IDC_REMOTE_PORT, "abc");
        Press(IDOK);
        Pump(50);
        EXPECT_TRUE(QtWidgetOf(dlg.m_hWnd)->isVisible()) << "Exit must not close the window";
        EXPECT_EQ(boxes.Seen().size(), 1u);
        QTest::keyClick(KeyTarget(), Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);

    CPelkoDlg second;
    theApp.m_pMainWnd = &second;
    EXPECT_EQ(RunModal(second, [&] { QTest::mouseClick(Widget(second, IDOK), Qt::LeftButton); }),
              IDOK);
    CPelkoDlg third;
    theApp.m_pMainWnd = &third;
    EXPECT_EQ(RunModal(third, [&] { QtWidgetOf(third.m_hWnd)->close(); }), IDCANCEL);
}

TEST_F(TerminalDialog, EachMessageBecomesOneEscapedLine) {
    Run([&] {
        Arrive(Bytes{0x68, 0x69, 0x0D, 0x0A});
        Tick();
        EXPECT_TRUE(LogText() == _T("hi\\r\\n\r\n"));
        Arrive(Bytes{0x00, 0x00});
        Tick();
        EXPECT_TRUE(LogText() == _T("hi\\r\\n\r\n\r\n"));
        // Three in one tick, oldest first.
        peer.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("a")));
        peer.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("b")));
        Arrive(ToBytes("c"));
        Pump(50);
        Tick();
        EXPECT_TRUE(LogText() == _T("hi\\r\\n\r\n\r\na\r\nb\r\nc\r\n"));
        // A tick with nothing queued changes nothing.
        const CString before = LogText();
        Tick();
        EXPECT_TRUE(LogText() == before);
    });
}

TEST_F(TerminalDialog, TheNewestLinesAreBroughtIntoViewAfterEachMessage) {
    Run([&] {
        for (int i = 1; i <= 24; ++i) {
            Arrive(ToBytes("line " + std::to_string(i)));
            Tick();
        }
        EXPECT_EQ(dlg.m_logEdit.GetLineCount(), 25);
        EXPECT_EQ(FirstVisibleLine(), 0);
        Arrive(ToBytes("line 25"));
        Tick();
        EXPECT_EQ(dlg.m_logEdit.GetLineCount(), 26);
        EXPECT_EQ(FirstVisibleLine(), 1);

        // The user's scroll stays until the next message.
        auto* view = qobject_cast<QAbstractScrollArea*>(Widget(dlg, IDC_LOG));
        Pump(20);
        EXPECT_EQ(view->verticalScrollBar()->value(), 1) << "the scroll bar follows the view";
        view->verticalScrollBar()->setValue(0);
        Tick();
        EXPECT_EQ(FirstVisibleLine(), 0);
        Arrive(ToBytes("line 26"));
        Tick();
        EXPECT_EQ(FirstVisibleLine(), 2);
    });
}

namespace {
// Stands in for the log's wrapper and records every message the dialog sends the log control.
class LogSpy : public CEdit {
public:
    struct Sent {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const Sent&) const = default;
    };
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back({message, wParam, lParam});
        return CEdit::WindowProc(message, wParam, lParam);
    }
    std::vector<Sent> seen;
};
} // namespace

TEST_F(TerminalDialog, EachMessageIsCountedAndScrolledOnItsOwn) {
    Run([&] {
        // The dialog keeps sending through its own wrapper; the window hands them to the spy.
        LogSpy spy;
        spy.SubclassWindow(dlg.m_logEdit.m_hWnd);
        // Two messages while the log is short, then 24 more, then three in one tick.
        Arrive(ToBytes("1"));
        peer.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("2")));
        Pump(50);
        Tick();
        const std::vector<LogSpy::Sent> shortLog = {{EM_GETLINECOUNT, 0, 0},
                                                    {EM_GETLINECOUNT, 0, 0}};
        EXPECT_EQ(spy.seen, shortLog);
        for (int i = 3; i <= 26; ++i) {
            Arrive(ToBytes(std::to_string(i)));
            Tick();
        }
        spy.seen.clear();
        peer.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("27")));
        peer.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("28")));
        Arrive(ToBytes("29"));
        Pump(50);
        Tick();
        // 27 messages make 28 lines: scrolled by 3 from the first line, then 4, then 5.
        const std::vector<LogSpy::Sent> longLog = {{EM_GETLINECOUNT, 0, 0}, {EM_LINESCROLL, 0, 3},
                                                   {EM_GETLINECOUNT, 0, 0}, {EM_LINESCROLL, 0, 4},
                                                   {EM_GETLINECOUNT, 0, 0}, {EM_LINESCROLL, 0, 5}};
        EXPECT_EQ(spy.seen, longLog);
        EXPECT_EQ(FirstVisibleLine(), 5);
        spy.UnsubclassWindow();
        dlg.m_logEdit.SubclassWindow(dlg.m_logEdit.UnsubclassWindow());
    });
}

TEST_F(TerminalDialog, AMessageLeavesTheUsersTypingAndShowsNumbersPlainly) {
    Run([&] {
        Type(dlg, IDC_MESSAGE, "half a li");
        QLineEdit* message = LineEdit(dlg, IDC_MESSAGE);
        message->setCursorPosition(4);
        Type(dlg, IDC_LOCAL_PORT, "03863");
        message->setFocus();
        Arrive(ToBytes("news"));
        Tick();
        EXPECT_EQ(message->text(), "half a li");
        EXPECT_EQ(message->cursorPosition(), 4);
        EXPECT_EQ(Field(IDC_LOCAL_PORT), "3863");
    });
}

TEST_F(TerminalDialog, AMessageNeverOverwritesWhatTheUserTypesAroundAnUnreadableField) {
    Run([&] {
        Type(dlg, IDC_REMOTE_PORT, "");
        Type(dlg, IDC_LOCAL_PORT, "4000");
        Type(dlg, IDC_MESSAGE, "typed after");
        Type(dlg, IDC_FRAME_ID, "77");
        BoxAnswerer boxes;
        Arrive(ToBytes("one"));
        Tick();
        EXPECT_TRUE(LogText() == _T("one\r\n"));
        EXPECT_EQ(Field(IDC_REMOTE_PORT), "");
        EXPECT_EQ(Field(IDC_LOCAL_PORT), "4000");
        EXPECT_EQ(Field(IDC_MESSAGE), "typed after");
        EXPECT_EQ(Field(IDC_FRAME_ID), "77");
        EXPECT_TRUE(boxes.Seen().empty());
        // The fields that could be read were read.
        EXPECT_EQ(dlg.m_localPort, 4000);
        EXPECT_EQ(dlg.m_frameId, 77u);

        // Choosing a device still fills the port the user had emptied.
        dlg.m_remotePort = DEVICE_PORT;
        dlg.UpdateData(FALSE);
        EXPECT_EQ(Field(IDC_REMOTE_PORT), "3860");
        // Send still reports the field and stops reading there.
        Type(dlg, IDC_REMOTE_PORT, "x");
        Press(IDC_SEND);
        EXPECT_EQ(boxes.Seen().size(), 1u);
    });
}

TEST_F(TerminalDialog, TheTimerShowsAMessageWithinHalfASecond) {
    Run(
        [&] {
            ASSERT_TRUE(PumpUntil([&] { return theApp.m_link.m_rebind == false; }));
            test::UdpPeer sender;
            Pump(150);
            sender.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("timely")));
            EXPECT_TRUE(PumpUntil([&] { return LogText() == _T("timely\r\n"); }, 800));
        },
        true);
}

TEST_F(TerminalDialog, TheTimerKeepsShowingMessagesWhileAModalBoxIsOpen) {
    Run(
        [&] {
            bool shownWhileOpen = false;
            QTimer::singleShot(50, [&] {
                EXPECT_NE(qobject_cast<QDialog*>(QApplication::activeModalWidget()), nullptr);
                test::UdpPeer sender;
                sender.SendTo(DEFAULT_LOCAL_PORT, Frame(0, 0, ToBytes("meanwhile")));
                shownWhileOpen = PumpUntil([&] { return LogText() == _T("meanwhile\r\n"); }, 1500);
                QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
            });
            dlg.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
            EXPECT_TRUE(shownWhileOpen);
        },
        true);
}

TEST_F(TerminalDialog, TheTimerReadsAnUnreadableFieldWithoutRaisingBoxes) {
    Run(
        [&] {
            BoxAnswerer boxes;
            Type(dlg, IDC_REMOTE_PORT, "");
            Pump(1300);
            EXPECT_TRUE(boxes.Seen().empty())
                << "a field being retyped is not reported by the timer";
            EXPECT_EQ(Field(IDC_REMOTE_PORT), "");
        },
        true);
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
                EXPECT_LE(
                    (box->geometry().center() - window->geometry().center()).manhattanLength(), 4);
                Screenshot(box, "about-box");
                auto* ok = box->findChild<QPushButton*>();
                ASSERT_NE(ok, nullptr);
                EXPECT_EQ(ok->text(), "OK");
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
            EXPECT_TRUE(QtWidgetOf(dlg.m_hWnd)->isVisible()) << "the window is still open";
            EXPECT_EQ(Field(IDC_MESSAGE), "keep");
            EXPECT_TRUE(dlg.m_remoteAddress.IsBlank());
        }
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
        EXPECT_EQ(first->text(), "255");
        EXPECT_EQ(first->selectedText(), "255");
        for (const char c : std::string("255.1.2.3")) {
            QTest::keyClick(QApplication::focusWidget(), c);
        }
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text,
                  "300 is not a valid entry. Please specify a value between 0 "
                  "and 255 for this field.");
        EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes.Seen()[0].owner, QtWidgetOf(dlg.m_hWnd));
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

TEST(DialogPlacement, AWindowLargerThanTheScreenKeepsItsTopLeftOnTheWorkArea) {
    static const DialogItemTemplate items[] = {
        {IDOK, _T("Button"), _T("OK"), 4, 4, 40, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0}};
    static const DialogTemplate huge = {
        _T("Huge"),         0, 0,     3000, 2000, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
        _T("MS Shell Dlg"), 8, items, 1};
    constexpr UINT kHuge = 9001;
    AfxRegisterDialogTemplate(kHuge, &huge);
    CDialog dialog(kHuge);
    ASSERT_TRUE(dialog.Create());
    QWidget* window = QtWidgetOf(dialog.m_hWnd);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GT(window->width(), work.width());
    EXPECT_EQ(window->pos(), work.topLeft());
    dialog.EndDialog(IDCANCEL);
}

TEST_F(TerminalDialog, F1SaysThatNoHelpIsAvailable) {
    Run([&] {
        BoxAnswerer boxes;
        QTest::keyClick(KeyTarget(), Qt::Key_F1);
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].caption, "Pelko");
        EXPECT_TRUE(boxes.Seen()[0].text.contains("help"));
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
        window->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // The icon's teal stands where the client area's centre is.
        const QColor centre =
            picture.pixelColor(picture.width() / 2 - 10, picture.height() / 2 - 10);
        EXPECT_EQ(centre, QColor(0x1E, 0x6F, 0x8C));
        window->showNormal();
    });
}

TEST(Application, InitInstanceRunsTheTerminalAsMainWindowAfterStartingSockets) {
    // Sockets are started again by InitInstance before the dialog gives the link its port.
    ASSERT_EQ(ws::WSACleanup(), 0);
    bool sawMainWindow = false;
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        sawMainWindow =
            theApp.m_pMainWnd != nullptr && QtWidgetOf(theApp.m_pMainWnd->m_hWnd) == dialog;
        const SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        EXPECT_NE(s, INVALID_SOCKET) << "WSAStartup ran before the dialog";
        ws::closesocket(s);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(theApp.InitInstance(), FALSE);
    EXPECT_TRUE(sawMainWindow);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}
