/*
 * Turns a wall state object, as the simulator writes it, into a picture that tracks the
 * simulator's state file. wallCells flattens the JSON into one cell per grid position. WallView
 * keeps both the raw object and those cells, and paints a caption and the grid from them.
 * StateFileFollower rereads the file whenever the file or its folder changes, and signals only
 * when the parsed object differs from the last one. WallWindow connects that signal to the view in
 * start(), and makeApplication picks the application type before any widget exists.
 */
#include "wallview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace relaydesk {

namespace {

const QColor kBackground(18, 22, 28);
const QColor kScreen(0, 31, 58);
const QColor kScreenBorder(38, 234, 228);
const QColor kWindowLine(255, 255, 255, 120);
const QColor kNumber(255, 193, 26);
constexpr int kCaptionHeight = 30;
constexpr int kGap = 6;

} // namespace

QVector<WallCell> wallCells(const QJsonObject& state)
{
    const int rows = state.value(QStringLiteral("rows")).toInt();
    const int columns = state.value(QStringLiteral("columns")).toInt();
    const QJsonArray order = state.value(QStringLiteral("order")).toArray();
    const QJsonArray screens = state.value(QStringLiteral("screens")).toArray();
    // Any mismatch gives no cells, which the view shows as "no wall": the order needs one entry
    // per grid position and the screens array one per entry, so 2 x 3 needs 6 of each.
    if (rows < 1 || columns < 1 || order.size() != rows * columns || screens.size() != order.size())
        return {};
    QVector<WallCell> cells;
    for (const QJsonValue& index : order) {
        // Each order entry is a 0-based screen index; the cell takes that screen's split and
        // channels and shows the index 1-based, so entry 0 becomes screen number 1.
        const QJsonObject screen = screens.at(index.toInt()).toObject();
        WallCell cell;
        cell.screenNumber = index.toInt() + 1;
        cell.splitCount = std::max(1, screen.value(QStringLiteral("split")).toInt());
        for (int i = 0; i < cell.splitCount; ++i)
            cell.windowNames << QString();
        // A channel shows in the window of its position; more channels than windows wait
        // their turn on the server, as on a real wall.
        for (const QJsonValue& value : screen.value(QStringLiteral("channels")).toArray()) {
            const QJsonObject channel = value.toObject();
            // Positions are 1-based, so position 1 fills window 0. A position of 0, a negative one
            // or one past the split names no window, and a later channel on the same position
            // replaces an earlier one's name.
            const int window = channel.value(QStringLiteral("position")).toInt() - 1;
            if (window >= 0 && window < cell.splitCount)
                cell.windowNames[window] = channel.value(QStringLiteral("name")).toString();
        }
        cells.append(cell);
    }
    return cells;
}

WallView::WallView(QWidget* parent)
    : QWidget(parent)
{
    // Small enough for the demo's place beside a centred Wallgrid on a 1920-pixel screen.
    setMinimumSize(400, 280);
}

void WallView::setState(const QJsonObject& state)
{
    m_state = state;
    m_cells = wallCells(state);
    update();
}

QString WallView::caption() const
{
    if (m_cells.isEmpty())
        return QStringLiteral("no wall");
    QString text = QStringLiteral("%1 screens as %2 x %3")
                       .arg(m_cells.size())
                       .arg(m_state.value(QStringLiteral("rows")).toInt())
                       .arg(m_state.value(QStringLiteral("columns")).toInt());
    if (m_state.value(QStringLiteral("arrangeMode")).toBool())
        text += QStringLiteral(" - arranging");
    if (!m_state.value(QStringLiteral("enabled")).toBool())
        text += QStringLiteral(" - wall off");
    return text;
}

void WallView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    painter.setPen(Qt::white);
    painter.drawText(QRect(kGap, 0, width() - 2 * kGap, kCaptionHeight), Qt::AlignVCenter | Qt::AlignLeft, caption());
    if (m_cells.isEmpty())
        return;

    const int rows = m_state.value(QStringLiteral("rows")).toInt();
    const int columns = m_state.value(QStringLiteral("columns")).toInt();
    const QRectF area(kGap, kCaptionHeight, width() - 2 * kGap, height() - kCaptionHeight - kGap);
    // Cells share the area evenly: a 720 x 460 window with 3 columns and 2 rows gives an area of
    // 708 x 424 and cells of 236 x 212.
    const double cellWidth = area.width() / columns;
    const double cellHeight = area.height() / rows;
    const bool arranging = m_state.value(QStringLiteral("arrangeMode")).toBool();
    for (int position = 0; position < m_cells.size(); ++position) {
        const WallCell& cell = m_cells.at(position);
        const QRectF screen(area.left() + (position % columns) * cellWidth + 1, area.top() + (position / columns) * cellHeight + 1,
                            cellWidth - 2, cellHeight - 2);
        painter.fillRect(screen, kScreen);
        painter.setPen(kScreenBorder);
        painter.drawRect(screen);

        // Windows stand as a side x side square, the rounded square root of the split: 9 gives 3,
        // 16 gives 4 and 36 gives 6. The loop draws no more windows than that square holds.
        const int side = int(std::lround(std::sqrt(double(cell.splitCount))));
        const double windowWidth = screen.width() / side;
        const double windowHeight = screen.height() / side;
        QFont font = painter.font();
        // The text is a quarter of the window height, kept within 8 to 13 pixels, so a 40-pixel
        // window gets 10.
        font.setPixelSize(std::max(8, int(std::min(windowHeight / 4, 13.0))));
        painter.setFont(font);
        for (int window = 0; window < cell.splitCount && window < side * side; ++window) {
            const QRectF box(screen.left() + (window % side) * windowWidth, screen.top() + (window / side) * windowHeight,
                             windowWidth, windowHeight);
            painter.setPen(kWindowLine);
            painter.drawRect(box);
            painter.setPen(Qt::white);
            const QRectF text = box.adjusted(3, 2, -3, -2);
            painter.drawText(text, Qt::AlignCenter,
                             painter.fontMetrics().elidedText(cell.windowNames.at(window), Qt::ElideRight, int(text.width())));
        }
        // The screen's number: large while arranging, as the screens themselves show it.
        QFont numberFont = painter.font();
        // In arrange mode the number takes 40% of the screen's shorter side, so a 234 x 210 screen
        // gets 84 pixels; otherwise it is a fixed 12 pixels in the top-left corner.
        numberFont.setPixelSize(arranging ? int(std::min(screen.height(), screen.width()) * 0.4) : 12);
        numberFont.setBold(true);
        painter.setFont(numberFont);
        painter.setPen(kNumber);
        painter.drawText(screen.adjusted(4, 2, -4, -2), arranging ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop,
                         QString::number(cell.screenNumber));
    }
}

StateFileFollower::StateFileFollower(const QString& stateFile, QObject* parent)
    : QObject(parent)
    , m_stateFile(QFileInfo(stateFile).absoluteFilePath())
{
    // The server replaces the file by renaming a new one over it: watch the folder too.
    m_watcher.addPath(QFileInfo(m_stateFile).absolutePath());
    m_watcher.addPath(m_stateFile);
    // Both signals lead to a full reread, and reload drops events that leave the parsed object
    // unchanged, such as other files changing in the folder.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { reload(); });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { reload(); });
}

bool StateFileFollower::reload()
{
    if (!m_watcher.files().contains(m_stateFile) && QFile::exists(m_stateFile))
        m_watcher.addPath(m_stateFile); // a replaced file is a new one to watch
    QFile file(m_stateFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;
    if (document.object() != m_last) {
        m_last = document.object();
        emit stateChanged(m_last);
    }
    return true;
}

std::unique_ptr<QCoreApplication> WallWindow::makeApplication(int& argc, char** argv)
{
    // Only an exact "--window" argument asks for widgets. The scan has to run before any
    // application object exists, because QApplication must be built before the first widget.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0)
            return std::make_unique<QApplication>(argc, argv);
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

// m_scratch is declared before m_stateFile, so the temporary folder already exists when its path
// is taken here; swapping those members would break the scratch file.
WallWindow::WallWindow(const QString& stateFile, const QString& serverName)
    : m_stateFile(stateFile.isEmpty() ? m_scratch.filePath(QStringLiteral("wall.json")) : stateFile)
    , m_view(new WallView(this))
{
    setWindowTitle(QStringLiteral("matrixsim %1").arg(serverName));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(720, 460);
}

void WallWindow::start()
{
    m_follower = new StateFileFollower(m_stateFile, this);
    connect(m_follower, &StateFileFollower::stateChanged, m_view, &WallView::setState);
    // Connecting before the first reload lets the state already on disk reach the view. Reload
    // also starts watching the file if it did not exist when the follower was built.
    m_follower->reload();
}

} // namespace relaydesk
