#include "ui/form1.h"

#include "game/placement.h"
#include "ui/boardcanvas.h"
#include "ui/messagebox.h"
#include "ui/texts.h"

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResource>

namespace {

// The window's client area in pixels at 96 dpi.
constexpr int ClientWidth = 383;
constexpr int ClientHeight = 401;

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

Form1::Form1(quint16 serverPort, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ws(serverPort) {
    // The resources live in this static library: without a reference from code the linker
    // would drop them.
    Q_INIT_RESOURCE(ui);
    buildControls();

    connect(cmdGame, &QPushButton::clicked, this, &Form1::cmdGame_Click);
    connect(cmdConnect, &QPushButton::clicked, this, &Form1::cmdConnect_Click);
    connect(cmdDisconnect, &QPushButton::clicked, this, &Form1::cmdDisconnect_Click);
    connect(pctMy, &BoardCanvas::MouseDown, this, &Form1::pctMy_MouseDown);
    connect(pctHim, &BoardCanvas::MouseDown, this, &Form1::pctHim_MouseDown);
    connect(txtRemoteIp, &QLineEdit::returnPressed, this, &Form1::txtRemoteIp_Return);
    connect(&ws, &net::Connection::dataArrival, this, &Form1::ws_DataArrival);
    connect(&ws, &net::Connection::connectFailed, this, &Form1::ws_ConnectFailed);
    connect(&ws, &net::Connection::connectionLost, this, &Form1::ws_ConnectionLost);

    Form_Load();
}

void Form1::buildControls() {
    // The application title is the caption: message boxes without a title of their own show it.
    QApplication::setApplicationName(texts::AppTitle);
    QApplication::setApplicationDisplayName(texts::AppTitle);
    setWindowTitle(texts::AppTitle);
    setWindowIcon(shipIcon());
    setFixedSize(ClientWidth, ClientHeight);
    // The classic 8-point dialog face, which the designed sizes fit; DejaVu Sans, a little
    // wider, stands in on Linux and still fits every text, "IP сервера" included.
    QFont dialogFont;
    dialogFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")});
    dialogFont.setPointSize(8);
    setFont(dialogFont);

    // Stacking follows creation: labels at the bottom, the frames above them so that their
    // outlines stay whole where a label's edge meets them, the boards above the labels they
    // touch.
    Label2 = label(this, "Label2", Label2Box, texts::Label2, Qt::AlignHCenter);
    lblGame = label(this, "lblGame", LblGameBox, texts::PlaceShips, Qt::AlignHCenter);
    Label4 = label(this, "Label4", Label4Box, texts::Label4, Qt::AlignHCenter);
    Label5 = label(this, "Label5", Label5Box, texts::Label5, Qt::AlignHCenter);
    Label1 = label(this, "Label1", Label1Box, texts::Label1, Qt::AlignLeft);
    Label3 = label(this, "Label3", Label3Box, texts::Label3, Qt::AlignLeft);
    lblStatus = label(this, "lblStatus", LblStatusBox, QString(), Qt::AlignLeft);

    // "MS Sans Serif" is a Windows face; DejaVu Sans stands in with the Cyrillic glyphs.
    QFont gameFont;
    gameFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")});
    gameFont.setPointSize(12);
    gameFont.setWeight(QFont::Bold);
    lblGame->setFont(gameFont);
    QPalette gamePalette = lblGame->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        gamePalette.setColor(group, QPalette::WindowText, qColorOf(GameLineColour));
    }
    lblGame->setPalette(gamePalette);

    Shape1 = shape(this, "Shape1", Shape1Box);
    Shape2 = shape(this, "Shape2", Shape2Box);

    pctMy = place(new BoardCanvas(this), "pctMy", PctMyBox);
    pctHim = place(new BoardCanvas(this), "pctHim", PctHimBox);
    pctHim->setCursor(BoardCanvas::aimingCursor());
    pctHim->setEnabled(false);

    cmdGame = button(this, "cmdGame", CmdGameBox, texts::CmdGame);
    cmdGame->setEnabled(false);
    cmdConnect = button(this, "cmdConnect", CmdConnectBox, texts::CmdConnect);
    cmdDisconnect = button(this, "cmdDisconnect", CmdDisconnectBox, texts::CmdDisconnect);

    txtRemoteIp =
        place(new QLineEdit(texts::DefaultServerAddress, this), "txtRemoteIp", TxtRemoteIpBox);

    setTabOrder(txtRemoteIp, cmdConnect);
    setTabOrder(cmdConnect, cmdDisconnect);
    setTabOrder(cmdDisconnect, cmdGame);
    setTabOrder(cmdGame, pctMy);
    setTabOrder(pctMy, pctHim);
    txtRemoteIp->setFocus();
}

void Form1::Form_Load() {
    lblStatus->setText(texts::StatusReady);
    cmdDisconnect->setEnabled(false);
    cmdConnect->setEnabled(false);
    st.PlacedCount = 0;
    st.MyBoardText.clear();
    st.HitsOnHim = 0;
    st.HitsOnMe = 0;
    // A whole string, not a literal: GCC 12 warns falsely on assigning a short literal.
    st.LastResult = std::string("0");
    st.ShotCount = 0;
}

void Form1::pctMy_MouseDown(int, int, float x, float y) {
    if (game::Bliz(x, y, pctMy->colorReader()) == 1) {
        ui::showBox(this, QMessageBox::Critical, texts::BadPlacement);
        return;
    }
    // The cell under the click: the square from the integer parts to one unit beyond.
    const float X = static_cast<float>(static_cast<int>(x)) + 1.0f;
    const float Y = static_cast<float>(static_cast<int>(y)) + 1.0f;
    const std::int32_t colour = pctMy->ColorAt(x, y);
    if (colour == game::ColorShip) {
        pctMy->FillCell(X, Y, game::ColorWater);
        --st.PlacedCount;
    } else if (colour == game::ColorWater) {
        pctMy->FillCell(X, Y, game::ColorShip);
        ++st.PlacedCount;
        if (st.PlacedCount == game::FleetCells) {
            cmdGame->setEnabled(true);
            lblGame->setText(texts::AllShipsPlaced);
            cmdGame_Click();
        }
    }
}

void Form1::cmdGame_Click() {
    pctMy->setEnabled(false);
    cmdGame->setEnabled(false);
    cmdConnect->setEnabled(true);
    game::captureBoard(st, pctMy->colorReader());
    lblGame->setText(texts::GameStarted);
}
