/*
 * Runs the dialog that asks how the wall's screens stand as rows and columns. A change to either
 * edit goes to completeFrom, which either fills the other edit with the screen count divided by
 * the entered count or empties the edit that changed. Next accepts only when both edits hold text.
 * Otherwise it shows a tool tip at the first empty edit. Cancel and the workspace's return to its
 * initial state both reject.
 */
#include "stage/arrangescreendlg.h"

#include "widgets/intvalidator.h"
#include "ui_arrangescreendlg.h"
#include "core/wallgridsignals.h"

#include <QSignalBlocker>
#include <QToolTip>

namespace WALLGRID {

ArrangeScreenDlg::ArrangeScreenDlg(QWidget* parent, int rowCount, int screenCount)
    : MoveableDialog(parent)
    , m_ui(std::make_unique<Ui::ArrangeScreenDlg>())
    , m_screenCount(screenCount)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_ui->titleLabel->setText(tr("Arrange Screen"));
    m_ui->numberLabel->setText(QString::number(screenCount));

    // Typing is limited to 1 ... screenCount, but setText bypasses the validator, so completeFrom
    // still has to check divisibility.
    m_ui->rowEdt->setValidator(new IntValidator(1, screenCount, this));
    m_ui->columnEdt->setValidator(new IntValidator(1, screenCount, this));

    connect(m_ui->nextBt, &QPushButton::clicked, this, &ArrangeScreenDlg::slotNextBtClicked);
    connect(m_ui->cancelBt, &QPushButton::clicked, this, &ArrangeScreenDlg::slotCancelBtClicked);
    connect(&ZOCOMMON::ZoSingleton<WallgridSignals>::_instance(), &WallgridSignals::signalRecoverToInitial,
            this, &ArrangeScreenDlg::slotCancelBtClicked);
    connect(m_ui->rowEdt, &QLineEdit::textChanged, this, &ArrangeScreenDlg::slotRowEdtTextChanged);
    connect(m_ui->columnEdt, &QLineEdit::textChanged, this, &ArrangeScreenDlg::slotColumnEdtTextChanged);

    // This is set after the connections so that the column edit follows. With 6 screens and
    // rowCount 2, the columns become 3; a rowCount of 4 does not divide 6, so it is cleared again.
    if (rowCount > 0)
        m_ui->rowEdt->setText(QString::number(rowCount));
}

ArrangeScreenDlg::~ArrangeScreenDlg() = default;

int ArrangeScreenDlg::inputRowCount() const
{
    // Empty text gives 0, which Next never accepts.
    return m_ui->rowEdt->text().toInt();
}

int ArrangeScreenDlg::inputColumnCount() const
{
    return m_ui->columnEdt->text().toInt();
}

void ArrangeScreenDlg::slotNextBtClicked()
{
    QLineEdit* missing = nullptr;
    QString message;
    if (m_ui->rowEdt->text().isEmpty()) {
        missing = m_ui->rowEdt;
        message = tr("Please input row count!");
    } else if (m_ui->columnEdt->text().isEmpty()) {
        missing = m_ui->columnEdt;
        message = tr("Please input column count!");
    }
    if (!missing) {
        accept();
        return;
    }
    // The tip is placed at the top-left corner of the empty edit.
    QToolTip::showText(missing->mapToGlobal(QPoint(0, 0)), message, missing);
}

void ArrangeScreenDlg::slotCancelBtClicked()
{
    reject();
}

void ArrangeScreenDlg::slotRowEdtTextChanged(const QString& text)
{
    completeFrom(m_ui->rowEdt, m_ui->columnEdt, text);
}

void ArrangeScreenDlg::slotColumnEdtTextChanged(const QString& text)
{
    completeFrom(m_ui->columnEdt, m_ui->rowEdt, text);
}

void ArrangeScreenDlg::completeFrom(QLineEdit* changed, QLineEdit* other, const QString& text)
{
    if (text.isEmpty())
        return;
    // Writing the edits must not re-enter these slots.
    const QSignalBlocker blockChanged(changed);
    const QSignalBlocker blockOther(other);
    const int count = text.toInt();
    // count <= 0 also guards the division. With 12 screens, entering 5 leaves 12 % 5 = 2, so the
    // edit is cleared; entering 4 sets the other edit to 3.
    if (count <= 0 || m_screenCount % count != 0)
        changed->clear();
    else
        other->setText(QString::number(m_screenCount / count));
}

} // namespace WALLGRID
