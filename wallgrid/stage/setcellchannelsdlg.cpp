/*
 * Implements the channel-picking dialog as one shared instance, recorded in g_instance by its
 * constructor and cleared by its destructor. openSetCellChannelsDlg reuses that instance, moving
 * it under a new parent and pointing it at a screen. reloadChannelTree fills its tree from one
 * read cycle of the channel book, even when the dialog was never shown. Set checks the count, the
 * interval and what WallgridBusiness could send before unchecking, closing and emitting the
 * channels that went out. An event filter watches the parent's resizes, to keep the dialog inside
 * it, and Enter in the search field.
 */
#include "stage/setcellchannelsdlg.h"

#include "stage/channeltreewt.h"
#include "widgets/intvalidator.h"
#include "widgets/messagebox.h"
#include "widgets/nofocusstyleditemdelegate.h"
#include "ui_setcellchannelsdlg.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"

#include <QKeyEvent>

#include <algorithm>

namespace WALLGRID {

namespace {

SetCellChannelsDlg* g_instance = nullptr;
// Default size, and the largest size keepInsideParent allows.
const QSize dialogSize(397, 474);

void inform(QWidget* parent, const QString& text)
{
    MessageBox::information(parent, QObject::tr("Prompt"), text, MessageBox::Ok);
}

// "Camera 7 (device D-1, channel 3): why", one line each.
QList<ChannelInfo> withoutUnsent(QList<ChannelInfo> channels, const QList<UnsentChannel>& unsent)
{
    // removeOne drops the first equal entry for each unsent channel: checked [A, B, C] with B
    // unsent leaves [A, C].
    for (const UnsentChannel& u : unsent)
        channels.removeOne(u.channel);
    return channels;
}

} // namespace

SetCellChannelsDlg::SetCellChannelsDlg(QWidget* parent)
    : MoveableDialog(parent)
    , m_ui(std::make_unique<Ui::SetCellChannelsDlg>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(dialogSize);
    m_ui->intervalTime->setValidator(new IntValidator(minIntervalSeconds, maxIntervalSeconds, this));
    m_ui->splitScreen->setItemDelegate(new NoFocusStyledItemDelegate(m_ui->splitScreen));
    m_ui->searchEdit->installEventFilter(this);
    m_ui->title->setText(QObject::tr("Set Cell Channels"));

    connect(m_ui->setBt, &QPushButton::clicked, this, &SetCellChannelsDlg::slotSetBtClicked);
    connect(m_ui->cancelBt, &QPushButton::clicked, this, &SetCellChannelsDlg::slotCancelBtClicked);
    // A reset to the initial state closes the dialog the way Cancel does.
    connect(&ZOCOMMON::ZoSingleton<WallgridSignals>::_instance(), &WallgridSignals::signalRecoverToInitial,
            this, &SetCellChannelsDlg::slotCancelBtClicked);
    connect(m_ui->searchEdit, &QLineEdit::textChanged, this, &SetCellChannelsDlg::slotSearchEditTextChanged);
    connect(m_ui->searchBt, &QPushButton::clicked, this, &SetCellChannelsDlg::slotSearchBtClicked);
    connect(m_ui->slideShow, &QCheckBox::stateChanged, this, &SetCellChannelsDlg::slotSlideShowCheckBoxStateChanged);
    // The ticked count follows every change of check marks and is filled once below for the empty
    // start.
    connect(m_ui->treeWt, &ChannelTreeWt::signalCheckedChannelsChanged, this, &SetCellChannelsDlg::updateCheckedCount);
    updateCheckedCount();
    // Each constructed dialog becomes the one that instance() returns.
    g_instance = this;
}

SetCellChannelsDlg::~SetCellChannelsDlg()
{
    // The pointer is cleared only while it still names this dialog, so destroying an older dialog
    // does not lose a newer instance.
    if (g_instance == this)
        g_instance = nullptr;
}

SetCellChannelsDlg* SetCellChannelsDlg::instance()
{
    return g_instance;
}

ChannelTreeWt* SetCellChannelsDlg::channelTree() const
{
    return m_ui->treeWt;
}

void SetCellChannelsDlg::setSlideShowChecked(bool checked)
{
    m_ui->slideShow->setChecked(checked);
}

void SetCellChannelsDlg::setTargetScreen(int screenNumber, int currentSplit)
{
    m_targetScreenNumber = screenNumber;
    m_ui->title->setText(QObject::tr("Set Cell Channels: Screen %1").arg(screenNumber));
    // When no item has that text, such as 0 for an unknown split, the box keeps its current
    // choice.
    const int item = m_ui->splitScreen->findText(QString::number(currentSplit));
    if (item >= 0)
        m_ui->splitScreen->setCurrentIndex(item);
}

SetCellChannelsDlg* SetCellChannelsDlg::openSetCellChannelsDlg(QWidget* parent, int screenNumber, int currentSplit)
{
    SetCellChannelsDlg* dialog = g_instance;
    if (dialog) {
        // setParent resets the window flags: the dialog then shows inside the parent, and
        // follows its resizes.
        if (QWidget* old = dialog->parentWidget())
            old->removeEventFilter(dialog);
        // setParent leaves the widget hidden, so it must be shown again below.
        dialog->setParent(parent);
        if (parent) {
            parent->installEventFilter(dialog);
            dialog->resize(dialogSize);
            // Centred: a 1000 x 800 parent puts the 397 x 474 dialog at (301, 163).
            dialog->move(int((parent->width() - dialog->width()) * 0.5),
                         int((parent->height() - dialog->height()) * 0.5));
            dialog->keepInsideParent();
        }
        dialog->hide();
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    } else {
        dialog = new SetCellChannelsDlg(parent);
        dialog->show();
    }
    // Both paths end by pointing the dialog at the requested screen, after it is shown.
    dialog->setTargetScreen(screenNumber, currentSplit);
    return dialog;
}

bool SetCellChannelsDlg::reloadChannelTree()
{
    if (!g_instance)
        new SetCellChannelsDlg; // lives, hidden, until the program ends
    QList<GroupInfo> groups;
    QList<ChannelInfo> channels;
    // A list that cannot be read (removed, cut short, not a list) is no news: the last
    // good tree stays as the operator left it, check marks and all.
    if (!readChannelList(groups, channels))
        return false;
    // A tree that rejects the list also yields false, and the filter is then not applied again.
    ChannelTreeWt* tree = g_instance->channelTree();
    if (!tree->setChannelList(groups, channels))
        return false;
    // The search still stands in the field: the new list is shown through it too.
    tree->filterChannelTree(tree->filterText());
    return true;
}

void SetCellChannelsDlg::updateCheckedCount()
{
    m_ui->checkedCountLabel->setText(QObject::tr("Ticked: %1").arg(m_ui->treeWt->checkedChannelCount()));
}

bool SetCellChannelsDlg::readChannelList(QList<GroupInfo>& groups, QList<ChannelInfo>& channels)
{
    auto& chanbook = ZOCOMMON::ZoSingleton<Chanbook>::_instance();
    // endRead runs on both paths, pairing every beginRead whether or not it succeeded; the lists
    // are filled only on success.
    const bool loaded = chanbook.beginRead();
    if (loaded) {
        chanbook.getAllGroups(groups);
        chanbook.getAllChannels(channels);
    }
    chanbook.endRead();
    return loaded;
}

bool SetCellChannelsDlg::intervalIsValid() const
{
    bool ok = false;
    const int seconds = m_ui->intervalTime->text().toInt(&ok);
    // Empty or non-numeric text fails toInt; 4 and 3601 fail the range, while 5 and 3600 pass.
    return ok && seconds >= minIntervalSeconds && seconds <= maxIntervalSeconds;
}

void SetCellChannelsDlg::slotSetBtClicked()
{
    // Checks run in order: nothing ticked, more than maxChannels (120 ticked against 108, say),
    // then the interval; each failure leaves the dialog open with its marks.
    const int count = m_ui->treeWt->checkedChannelCount();
    if (count == 0) {
        inform(this, QObject::tr("Please select channels to set"));
        return;
    }
    if (count > maxChannels) {
        inform(this, QObject::tr("The Max  selection channels count:%1").arg(maxChannels) + QLatin1Char('\n')
                         + QObject::tr("Ticked: %1").arg(count));
        return;
    }
    const bool slideShow = m_ui->slideShow->isChecked();
    // The validator lets a number below the range stand while it is being typed.
    if (slideShow && !intervalIsValid()) {
        inform(this, QObject::tr("The interval time must be %1 to %2 seconds")
                         .arg(minIntervalSeconds).arg(maxIntervalSeconds));
        return;
    }
    const QList<ChannelInfo> checked = m_ui->treeWt->checkedChannels();
    const QList<UnsentChannel> unsent =
        ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance().setScreenChannels(m_targetScreenNumber, checked);
    const QList<ChannelInfo> sent = withoutUnsent(checked, unsent);
    if (sent.isEmpty()) {
        inform(this, unsentText(unsent)); // nothing went: the marks stay for another try
        return;
    }
    // Marks are cleared and the dialog closed before the signal, and a partial failure is reported
    // over the parent rather than over the closed dialog.
    m_ui->treeWt->uncheckAllItems();
    accept();
    // The split box counts only when Slide Show is checked; the interval text is passed either
    // way.
    emit signalScreenChannelsSet(m_targetScreenNumber, sent,
                                 slideShow ? m_ui->splitScreen->currentText().toInt() : 0,
                                 m_ui->intervalTime->text().toInt());
    if (!unsent.isEmpty())
        inform(parentWidget(), unsentText(unsent));
}

void SetCellChannelsDlg::slotCancelBtClicked()
{
    reject();
}

void SetCellChannelsDlg::slotSearchEditTextChanged(const QString& text)
{
    // Emptying the field shows the whole tree at once; other text waits for the button or Enter.
    if (text.isEmpty())
        m_ui->treeWt->filterChannelTree(QString());
}

void SetCellChannelsDlg::slotSearchBtClicked()
{
    m_ui->treeWt->filterChannelTree(m_ui->searchEdit->text());
}

void SetCellChannelsDlg::slotSlideShowCheckBoxStateChanged(int state)
{
    const bool on = state == Qt::Checked;
    m_ui->intervalTime->setEnabled(on);
    m_ui->splitScreen->setEnabled(on); // the split is the slide show's window count
}

void SetCellChannelsDlg::keepInsideParent()
{
    const QWidget* parent = parentWidget();
    // Only a child dialog is held inside its parent; as a top-level window it is left alone.
    if (!parent || isWindow())
        return;
    // Example: a 300 x 600 parent shrinks the dialog to 300 x 474, then x clamps to 0 and y to
    // 0..126; std::max keeps clamp's upper bound at 0 or more, since clamp needs it not below the
    // lower one.
    resize(dialogSize.boundedTo(parent->size()));
    const int x = std::clamp(pos().x(), 0, std::max(0, parent->width() - width()));
    const int y = std::clamp(pos().y(), 0, std::max(0, parent->height() - height()));
    move(x, y);
}

bool SetCellChannelsDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        keepInsideParent();
    // Return and Enter in the search field run the search as the button does; the event still goes
    // on to the base filter.
    if (watched == m_ui->searchEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            slotSearchBtClicked();
    }
    return MoveableDialog::eventFilter(watched, event);
}

} // namespace WALLGRID
