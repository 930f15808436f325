/*
 * Builds the dialog for adding or editing a matrix server and checks the input before it closes.
 * When a record is given, the constructor copies it and fills the widgets from it. Save runs
 * firstProblem, which checks the trimmed name, the address and the port in that order, then checks
 * uniqueness against every stored server except the one being edited. The first failure is shown
 * as a tooltip at its widget and the dialog stays open. After acceptance, server() builds the
 * record from the widgets, reusing the edited uid or creating a new one.
 */
#include "servers/modifymatrixserverdlg.h"

#include "widgets/intvalidator.h"
#include "ui_modifymatrixserverdlg.h"
#include "core/wallgridbusiness.h"

#include <QToolTip>
#include <QUuid>

namespace WALLGRID {

namespace {
const int portTop = 65535;
}

ModifyMatrixServerDlg::ModifyMatrixServerDlg(QWidget* parent, const MatrixServerInfo* server)
    : MoveableDialog(parent)
    , m_ui(std::make_unique<Ui::ModifyMatrixServerDlg>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The port field gets a validator bounded by portTop, but it may still be left empty;
    // firstProblem checks for that separately.
    m_ui->serverPort->setValidator(new IntValidator(0, portTop, this));

    connect(m_ui->saveBt, &QPushButton::clicked, this, &ModifyMatrixServerDlg::slotSaveBtClicked);
    connect(m_ui->cancelBt, &QPushButton::clicked, this, &ModifyMatrixServerDlg::slotCancelBtClicked);

    // With no record, m_server stays default-constructed, so its uid is empty; server() and the
    // uniqueness loop both depend on that.
    if (!server) {
        setTitle(QObject::tr("Add Matrix Server"));
        return;
    }
    m_server = *server;
    setTitle(QObject::tr("Edit Matrix Server"));
    m_ui->serverName->setText(m_server.serverName);
    m_ui->ipFrame->setText(m_server.serverIp);
    m_ui->serverPort->setText(QString::number(m_server.serverPort));
    // The address is shown but locked while editing; server() still reads it back from the frame.
    m_ui->ipFrame->setEnabled(false);
}

ModifyMatrixServerDlg::~ModifyMatrixServerDlg() = default;

void ModifyMatrixServerDlg::setTitle(const QString& title)
{
    m_ui->title->setText(title);
    setWindowTitle(title);
}

MatrixServerInfo ModifyMatrixServerDlg::server() const
{
    MatrixServerInfo server;
    // Each call while adding creates a different uid, so repeated calls give records that do not
    // match each other.
    server.serverUid = m_server.serverUid.isEmpty() ? QUuid::createUuid().toString() : m_server.serverUid;
    // Blanks around a name are not seen, so they do not make it another name.
    server.serverName = m_ui->serverName->text().trimmed();
    server.serverIp = m_ui->ipFrame->text();
    // In the validator's locale: the one that judged the text (under de_DE, "8.080" would
    // be 8080 to it but 0 to the C locale; it refuses group separators anyway).
    server.serverPort = m_ui->serverPort->validator()->locale().toInt(m_ui->serverPort->text());
    return server;
}

ModifyMatrixServerDlg::Problem ModifyMatrixServerDlg::firstProblem() const
{
    const QString name = m_ui->serverName->text().trimmed();
    const QString ip = m_ui->ipFrame->text();
    if (name.isEmpty())
        return { QObject::tr("Please enter matrix server name!"), m_ui->serverName };
    if (ip == QLatin1String("0.0.0.0"))
        return { QObject::tr("Please enter matrix server ip!"), m_ui->ipFrame };
    if (m_ui->serverPort->text().isEmpty())
        return { QObject::tr("Please enter matrix server port!"), m_ui->serverPort };

    // The edited record is skipped by uid, so saving it with unchanged values is not a clash with
    // itself.
    const auto servers = ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance().allServers();
    for (const MatrixServerInfo& stored : servers) {
        if (stored.serverUid == m_server.serverUid)
            continue;
        // Both sides are trimmed, so a stored " Wall" clashes with an entered "Wall".
        if (stored.serverName.trimmed() == name)
            return { QObject::tr("The name of server has exsit!"), m_ui->serverName };
        if (stored.serverIp == ip)
            return { QObject::tr("The IP of server has exsit!"), m_ui->ipFrame };
    }
    return {};
}

void ModifyMatrixServerDlg::slotSaveBtClicked()
{
    const Problem problem = firstProblem();
    // A Problem with a null widget means no problem was found.
    if (!problem.widget) {
        accept();
        return;
    }
    // The tooltip appears at the top-left corner of the offending widget.
    QToolTip::showText(problem.widget->mapToGlobal(QPoint(0, 0)), problem.message, problem.widget);
}

void ModifyMatrixServerDlg::slotCancelBtClicked()
{
    reject();
}

} // namespace WALLGRID
