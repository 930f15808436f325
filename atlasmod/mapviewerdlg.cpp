#include "mapviewerdlg.h"

#include "storedata.h"
#include "ui_mapviewerdlg.h"

#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ATLASMOD_MODULE {

namespace {
const int normalMargin = 9;

// The store list is written as text directly, in the layout of QJsonDocument::Indented:
// building a QJsonArray of tens of thousands of objects first held the host's event loop
// several times longer.
void appendJsonString(QString& out, const QString& text)
{
    static const char hexDigits[] = "0123456789abcdef";
    out += QLatin1Char('"');
    const QChar* run = text.constData();
    const QChar* const end = run + text.size();
    for (const QChar* c = run; c != end; ++c) {
        const ushort u = c->unicode();
        if (u >= 0x20 && u != '"' && u != '\\')
            continue;
        out.append(run, int(c - run));
        run = c + 1;
        switch (u) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            out += QLatin1String("\\u00");
            out += QLatin1Char(hexDigits[u >> 4]);
            out += QLatin1Char(hexDigits[u & 0xf]);
        }
    }
    out.append(run, int(end - run));
    out += QLatin1Char('"');
}

// Numbers as JSON writes them: whole numbers up to 2^53 as integers; others with their
// shortest digits that read back as the same number, as %g would write that many digits;
// not-a-number and infinities as null.
void appendJsonNumber(QString& out, double value)
{
    if (!std::isfinite(value)) {
        out += QLatin1String("null");
        return;
    }
    char text[32];
    char* const end = text + sizeof text;
    const double wholeLimit = 9007199254740992.0; // 2^53
    if (std::trunc(value) == value && std::fabs(value) <= wholeLimit) {
        out += QString::number(static_cast<qint64>(value));
        return;
    }
    // "-d.ddde-XX": the digits before the 'e', the exponent after it.
    const char* const begin = text;
    const char* const written = std::to_chars(text, end, value, std::chars_format::scientific).ptr;
    const char* const e = std::find(begin, written, 'e');
    const int digits = int(std::count_if(begin, e, [](char c) { return c >= '0' && c <= '9'; }));
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), written, exponent);
    if (exponent < -4 || exponent >= digits)
        out += QLatin1String(text, int(written - text));
    else
        out += QLatin1String(text, int(std::to_chars(text, end, value, std::chars_format::fixed).ptr - text));
}

void appendStore(QString& out, const TERN_DATA_MODULE::Tern_StoreInfo& store)
{
    out += QLatin1String("    {\n        \"lat\": ");
    appendJsonNumber(out, store.latitude);
    out += QLatin1String(",\n        \"lng\": ");
    appendJsonNumber(out, store.longitude);
    out += QLatin1String(",\n        \"storeGuid\": ");
    appendJsonString(out, store.storeGuid);
    out += QLatin1String(",\n        \"storeName\": ");
    appendJsonString(out, store.storeName);
    out += QLatin1String("\n    }");
}
} // namespace

MapViewerDlg::MapViewerDlg()
    : MoveableDialog(nullptr, true)
    , ui(new Ui::MapViewerDlg)
{
    ui->setupUi(this);
    setColor(QStringLiteral("#2b2f3a"));
    setShadowFrameStyle1();
    ui->closeBt->setProperty("Tern_maintitle_closebt", true);
    ui->maxBt->setProperty("Tern_Main_MaxBt", true);
    connect(ui->closeBt, &QPushButton::clicked, this, &MapViewerDlg::slotCloseBtClicked);
    connect(ui->maxBt, &QPushButton::clicked, this, &MapViewerDlg::slotMaxBtClicked);
    connect(ui->mapViewer, &TERN_BASE_MODULE::MapViewer::loadFinished, this, &MapViewerDlg::slotLoadMapFinished);
    connect(ui->mapViewer, &TERN_BASE_MODULE::MapViewer::loadStarted, this, [this] { ++m_loadsStarted; });
}

MapViewerDlg::~MapViewerDlg() = default;

void MapViewerDlg::loadMap(const QUrl& url)
{
    ui->mapViewer->load(url);
}

QString MapViewerDlg::storesJson()
{
    return storesJson(TERN_DATA_MODULE::StoreData::_instance().getAllOpenedStoresInfo());
}

QString MapViewerDlg::storesJson(const QVector<TERN_DATA_MODULE::Tern_StoreInfo>& stores)
{
    QString out;
    out.reserve(32 + stores.size() * 160);
    out += QLatin1String("[\n");
    for (int i = 0; i < stores.size(); ++i) {
        appendStore(out, stores[i]);
        out += QLatin1String(i + 1 < stores.size() ? ",\n" : "\n");
    }
    out += QLatin1String("]\n");
    return out;
}

void MapViewerDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Handled here alone: the base would pass it on as a press, which starts a drag.
    event->accept();
    showMaximisedState(!isMaximized());
}

void MapViewerDlg::slotCloseBtClicked()
{
    reject();
}

void MapViewerDlg::slotMaxBtClicked(bool checked)
{
    showMaximisedState(checked);
}

void MapViewerDlg::slotLoadMapFinished(bool ok)
{
    if (!ok)
        return;
    // The list is written, and then handed over, each in a turn of the event loop of its own:
    // with tens of thousands of stores the page's load, the JSON text and the call together
    // held the host too long. A load begun meanwhile gets the list when it finishes instead.
    const int load = m_loadsStarted;
    auto current = [this, load] { return load == m_loadsStarted; };
    QTimer::singleShot(0, this, [this, current] {
        if (!current())
            return;
        const QString json = storesJson();
        QTimer::singleShot(0, this, [this, current, json] {
            if (current())
                ui->mapViewer->callJSFunction(QStringLiteral("initStores"), {json});
        });
    });
}

void MapViewerDlg::showMaximisedState(bool maximised)
{
    if (maximised)
        showMaximized();
    else
        showNormal();
    const int margin = maximised ? 0 : normalMargin;
    ui->verticalLayout->setContentsMargins(margin, margin, margin, margin);
    ui->maxBt->setChecked(maximised);
}

} // namespace ATLASMOD_MODULE
