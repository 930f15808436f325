// Times the video grid on a wall of 36 screens, each split into 36 windows (1296 windows),
// every window showing its channel's name:
// building it from a layout report (with the repaint that shows it), laying it out again
// at the other of two sizes, and the repaint after that; also the repaint at a size never
// shown before, where nothing painted for an earlier size can be reused. Beside it a bare QGridLayout of as many plain
// widgets as the wall has windows does the same. Both run with Wallgrid's style sheet, as
// in the program. Run offscreen (QT_QPA_PLATFORM=offscreen) or under Xvfb.
//   bench_stage [rounds] [--no-names]      (default 15 of each; --no-names: windows left
//                                          unnamed, to tell what drawing the names costs)

#include "stage/adjustmatrixcellvideowt.h"
#include "stage/channelwt.h"
#include "stage/matrixcellforadjustvideo.h"
#include "core/wallgridinit.h"
#include "core/wallgridrecords.h"

#include "benchtiming.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace WALLGRID;

using bench::Timing;
using bench::timed;

namespace {

constexpr int side = 6;   // 6 x 6 screens
constexpr int split = 36; // windows per screen
const QSize sizes[] = {QSize(1280, 720), QSize(1600, 900)};

struct Timings
{
    Timing build;    // from nothing to a painted grid
    Timing relayout; // a new size: widgets placed, nothing painted yet
    Timing repaint;  // painting the grid at its new place
    Timing freshRepaint; // painting it at a size it never had before
};

// What the business object makes of the server's report for such a wall.
MatrixCellsLayoutInfo wallReport()
{
    MatrixCellsLayoutInfo info;
    info.screenCount = side * side;
    info.layoutPage = 1;
    info.rows = side;
    info.columns = side;
    for (int k = 0; k < info.screenCount; ++k) {
        const int number = info.screenCount - k;
        info.screenNumbers << number;
        info.screenSplits << ScreenSplitInfo{number, split};
    }
    return info;
}

QStringList channelNames(int screenNumber)
{
    QStringList names;
    for (int window = 1; window <= split; ++window)
        names << QStringLiteral("Screen %1 camera %2 at the north gate").arg(screenNumber).arg(window);
    return names;
}

// Deferred deletions and posted layout requests: what stands between a change and its paint.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Pending updates and a full repaint of the window.
void paint(QWidget& window)
{
    QCoreApplication::sendPostedEvents();
    window.repaint();
}

// Whether the widget is shown and ends where the scene does: the layouts really ran.
bool endsAt(const QWidget& widget, const QSize& size)
{
    const QPoint end = widget.mapTo(widget.window(), QPoint(widget.width(), widget.height()));
    return widget.isVisible() && qAbs(end.x() - size.width()) <= 2 && qAbs(end.y() - size.height()) <= 2;
}

class Scene
{
public:
    explicit Scene(QWidget& window) : m_window(window) {}
    virtual ~Scene() = default;

    // One build and three relayouts; false when a layout did not come out as it should.
    bool run(Timings& timings, int round)
    {
        timings.build.milliseconds.push_back(timed([&] {
            build();
            settle();
            paint(m_window);
        }));
        if (!endsAt(lastWindow(), sizes[0]))
            return false;
        for (const QSize& size : {sizes[1], sizes[0]}) {
            timings.relayout.milliseconds.push_back(timed([&] {
                relayout(size);
                settle();
            }));
            timings.repaint.milliseconds.push_back(timed([&] { paint(m_window); }));
            if (!endsAt(lastWindow(), size))
                return false;
        }
        // Two pixels less per cell each round, for 40 rounds.
        const QSize fresh = sizes[1] - QSize(2 * side, 2 * side) * (round % 40 + 1);
        relayout(fresh);
        settle();
        timings.freshRepaint.milliseconds.push_back(timed([&] { paint(m_window); }));
        return endsAt(lastWindow(), fresh);
    }

protected:
    virtual void build() = 0;
    virtual void relayout(const QSize& size) = 0;
    virtual const QWidget& lastWindow() const = 0;

    QWidget& m_window;
};

class VideoGridScene : public Scene
{
public:
    VideoGridScene(QWidget& window, bool named)
        : Scene(window)
        , m_grid(new AdjustMatrixCellVideoWt(&window))
        , m_named(named)
    {
        m_grid->show();
    }

protected:
    void build() override
    {
        const MatrixCellsLayoutInfo info = wallReport();
        m_grid->setGeometry(QRect(QPoint(0, 0), sizes[0]));
        m_grid->createMatrixCells(info.rows, info.columns);
        m_grid->setMatrixCellNumbers(info.screenNumbers);
        for (const ScreenSplitInfo& screen : info.screenSplits)
            m_grid->splitCellByNumber(screen.screenNumber, screen.splitCount);
        // Every window names its channel, as on a wall this workstation filled; the names
        // are long enough to be elided.
        for (MatrixCellForAdjustVideo* cell : m_grid->matrixCells())
            cell->setChannelNames(m_named ? channelNames(cell->cellNumber()) : QStringList());
    }
    void relayout(const QSize& size) override
    {
        m_grid->resize(size);
        m_grid->relayoutMatrixCells(side, side);
    }
    const QWidget& lastWindow() const override { return *m_grid->matrixCells().last()->channelWts().last(); }

private:
    AdjustMatrixCellVideoWt* m_grid;
    bool m_named;
};

class PlainGridScene : public Scene
{
public:
    using Scene::Scene;

protected:
    void build() override
    {
        delete m_contents;
        m_contents = new QWidget(&m_window);
        m_contents->setGeometry(QRect(QPoint(0, 0), sizes[0]));
        auto* layout = new QGridLayout(m_contents);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        const int columns = side * side;
        for (int k = 0; k < side * side * split; ++k)
            layout->addWidget(new QWidget(m_contents), k / columns, k % columns);
        m_contents->show();
    }
    void relayout(const QSize& size) override { m_contents->resize(size); }
    const QWidget& lastWindow() const override { return *m_contents->findChildren<QWidget*>().last(); }

private:
    QWidget* m_contents = nullptr;
};

bool showWindow(QWidget& window)
{
    window.resize(sizes[1]);
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (!window.windowHandle()->isExposed() && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return window.windowHandle()->isExposed();
}

void print(const char* step, const Timing& grid, const Timing& plain)
{
    std::printf("%-9s %10.1f %10.1f %10.1f %10.1f %8.2fx\n", step, grid.median(), grid.fastest(),
                plain.median(), plain.fastest(), grid.median() / plain.median());
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool named = !arguments.contains(QStringLiteral("--no-names"));
    const int rounds = !arguments.isEmpty() && arguments.first() != QStringLiteral("--no-names")
                           ? std::max(1, arguments.first().toInt())
                           : 15;
    ZOCOMMON::ZoSingleton<WallgridInit>::_instance(); // the program's style sheet

    QWidget gridWindow;
    QWidget plainWindow;
    if (!showWindow(gridWindow) || !showWindow(plainWindow))
        return 1;
    VideoGridScene gridScene(gridWindow, named);
    PlainGridScene plainScene(plainWindow);

    Timings grid;
    Timings plain;
    for (int round = 0; round < rounds; ++round) {
        // Alternate the order so that neither side always runs on a warmer cache.
        const bool ok = round % 2 == 0 ? gridScene.run(grid, round) && plainScene.run(plain, round)
                                       : plainScene.run(plain, round) && gridScene.run(grid, round);
        if (!ok) {
            std::fprintf(stderr, "a scene was not laid out to its size\n");
            return 2;
        }
    }

    std::printf("%d screens x %d windows = %d windows, %s; %d builds, %d relayouts between %dx%d and %dx%d\n",
                side * side, split, side * side * split, named ? "each named" : "unnamed", rounds, 2 * rounds,
                sizes[0].width(), sizes[0].height(), sizes[1].width(), sizes[1].height());
    std::printf("processor ms   video grid (median, fastest)   plain QGridLayout (median, fastest)   ratio of medians\n");
    print("build", grid.build, plain.build);
    print("relayout", grid.relayout, plain.relayout);
    print("repaint", grid.repaint, plain.repaint);
    print("new size", grid.freshRepaint, plain.freshRepaint);
    return 0;
}
