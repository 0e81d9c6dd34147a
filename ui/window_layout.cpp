#include "ui/window_layout.h"

#include "game/colors.h"
#include "ui/boardcanvas.h"
#include "ui/event_sounds.h"
#include "ui/line_announcer.h"
#include "ui/texts.h"

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResource>

// The resources live in this static library: without a reference from code the linker would drop
// them. Q_INIT_RESOURCE must stand outside any namespace.
static void initResources() {
    Q_INIT_RESOURCE(ui);
}

namespace ui {

namespace {

// The game line's text colour, &H000000FF.
constexpr std::int32_t GameLineColour = 0x000000FF;

struct Geometry {
    int left, top, width, height;
};

// The designed place of every control.
constexpr Geometry Label2Box{88, 8, 185, 17};
constexpr Geometry Shape1Box{8, 24, 369, 49};
constexpr Geometry LblGameBox{16, 24, 353, 41};
constexpr Geometry Label4Box{8, 80, 153, 25};
constexpr Geometry Label5Box{208, 80, 129, 25};
constexpr Geometry PctMyBox{8, 104, 161, 161};
constexpr Geometry PctHimBox{192, 104, 161, 161};
constexpr Geometry CmdGameBox{8, 272, 105, 25};
constexpr Geometry CmdConnectBox{128, 272, 105, 25};
constexpr Geometry CmdDisconnectBox{256, 272, 97, 25};
constexpr Geometry Label1Box{16, 312, 65, 17};
constexpr Geometry TxtRemoteIpBox{104, 312, 145, 19};
constexpr Geometry Label3Box{16, 336, 169, 17};
constexpr Geometry Shape2Box{8, 352, 361, 41};
constexpr Geometry LblStatusBox{16, 360, 345, 17};

template <typename W> W* place(W* widget, const char* name, const Geometry& g) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(g.left, g.top, g.width, g.height);
    return widget;
}

// Labels are opaque, wrap at word boundaries and keep their text at the top.
QLabel* label(QWidget* parent, const char* name, const Geometry& g, const QString& text,
              Qt::Alignment horizontal) {
    auto* l = place(new QLabel(text, parent), name, g);
    l->setAutoFillBackground(true);
    l->setWordWrap(true);
    l->setAlignment(horizontal | Qt::AlignTop);
    return l;
}

// A thin outline in the text colour with nothing painted inside.
QFrame* shape(QWidget* parent, const char* name, const Geometry& g) {
    auto* f = place(new QFrame(parent), name, g);
    f->setFrameStyle(QFrame::Box | QFrame::Plain);
    f->setLineWidth(1);
    f->setAttribute(Qt::WA_TransparentForMouseEvents);
    return f;
}

// The window icon, drawn by tools/make-icons.py and kept as raw 32 x 32 pixels: taking a PNG
// would make Qt look through its image format plugins first, which slows the start-up.
QIcon shipIcon() {
    constexpr int Side = 32;
    const QByteArray raw = QResource(QStringLiteral(":/icons/veltarin-32.argb")).uncompressedData();
    if (raw.size() != Side * Side * 4) {
        return {};
    }
    const QImage image(reinterpret_cast<const uchar*>(raw.constData()), Side, Side, Side * 4,
                       QImage::Format_ARGB32);
    return QIcon(QPixmap::fromImage(image)); // a deep copy: `raw` may go
}

QPushButton* button(QWidget* parent, const char* name, const Geometry& g, const QString& text) {
    auto* b = place(new QPushButton(text, parent), name, g);
    b->setAutoDefault(false);
    return b;
}

} // namespace

QIcon windowIcon() {
    initResources();
    return shipIcon();
}

Qt::WindowFlags windowFlags() {
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

WindowControls buildWindow(QWidget* window, const WindowTexts& t) {
    initResources();
    WindowControls c;
    // The application title is the caption: message boxes without a title of their own show it.
    QApplication::setApplicationName(t.title);
    QApplication::setApplicationDisplayName(t.title);
    window->setWindowTitle(t.title);
    window->setWindowIcon(shipIcon());
    window->setFixedSize(ClientWidth, ClientHeight);
    // The 8-point dialog face that the designed sizes were made for; DejaVu Sans, a little
    // wider, stands in on Linux and still fits every text, "IP сервера" included. The window
    // shows only our texts, addresses and numbers, all in either face, so no glyph is looked for
    // in other fonts: where the dialog face is missing, Qt would otherwise sort fontconfig's
    // every fallback for it, for each script, some 6 % of the instructions up to the first paint.
    // The LAN list's popup, which shows names in any script, is a window of its own and keeps
    // the application's font.
    QFont dialogFont;
    dialogFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")});
    dialogFont.setPointSize(8);
    dialogFont.setStyleStrategy(QFont::NoFontMerging);
    window->setFont(dialogFont);

    // Stacking follows creation: labels at the bottom, the frames above them so that their
    // outlines stay whole where a label's edge meets them, the boards above the labels they
    // touch.
    c.Label2 = label(window, "Label2", Label2Box, texts::Label2, Qt::AlignHCenter);
    c.lblGame = label(window, "lblGame", LblGameBox, texts::PlaceShips, Qt::AlignHCenter);
    c.Label4 = label(window, "Label4", Label4Box, texts::Label4, Qt::AlignHCenter);
    c.Label5 = label(window, "Label5", Label5Box, texts::Label5, Qt::AlignHCenter);
    c.Label1 = label(window, "Label1", Label1Box, t.addressLabel, Qt::AlignLeft);
    c.Label3 = label(window, "Label3", Label3Box, texts::Label3, Qt::AlignLeft);
    c.lblStatus = label(window, "lblStatus", LblStatusBox, QString(), Qt::AlignLeft);

    // "MS Sans Serif" is a Windows face; DejaVu Sans stands in with the Cyrillic glyphs. No
    // merging, as the dialog face.
    QFont gameFont;
    gameFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")});
    gameFont.setPointSize(12);
    gameFont.setStyleStrategy(QFont::NoFontMerging);
    gameFont.setWeight(QFont::Bold);
    c.lblGame->setFont(gameFont);
    QPalette gamePalette = c.lblGame->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        gamePalette.setColor(group, QPalette::WindowText, qColorOf(GameLineColour));
    }
    c.lblGame->setPalette(gamePalette);

    c.Shape1 = shape(window, "Shape1", Shape1Box);
    c.Shape2 = shape(window, "Shape2", Shape2Box);

    c.pctMy = place(new BoardCanvas(game::BoardSide::Own, window), "pctMy", PctMyBox);
    c.pctHim = place(new BoardCanvas(game::BoardSide::Opponent, window), "pctHim", PctHimBox);
    c.pctMy->setToolTip(texts::OwnBoardTip);
    c.pctHim->setCursor(BoardCanvas::aimingCursor());
    c.pctHim->setEnabled(false);

    c.cmdGame = button(window, "cmdGame", CmdGameBox, texts::CmdGame);
    c.cmdGame->setEnabled(false);
    c.cmdConnect = button(window, "cmdConnect", CmdConnectBox, t.connectButton);
    c.cmdDisconnect = button(window, "cmdDisconnect", CmdDisconnectBox, texts::CmdDisconnect);

    c.txtRemoteIp = place(new QLineEdit(t.addressText, window), "txtRemoteIp", TxtRemoteIpBox);
    // The game's news to a screen reader, wherever its focus is; the window owns it.
    c.announcer = new access::LineAnnouncer(window, {c.lblGame, c.lblStatus}, {c.pctMy, c.pctHim});
    c.sounds = new EventSounds(window);

    QWidget::setTabOrder(c.txtRemoteIp, c.cmdConnect);
    QWidget::setTabOrder(c.cmdConnect, c.cmdDisconnect);
    QWidget::setTabOrder(c.cmdDisconnect, c.cmdGame);
    QWidget::setTabOrder(c.cmdGame, c.pctMy);
    QWidget::setTabOrder(c.pctMy, c.pctHim);
    c.txtRemoteIp->setFocus();
    return c;
}

} // namespace ui
