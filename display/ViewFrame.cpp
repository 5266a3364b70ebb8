/*
 * Builds the channel window's widget tree around a TView, copies the model's state into the
 * widgets and turns Qt events into calls on the model. State goes outwards through Apply, whose
 * part bits choose the appliers to run; input comes back through eventFilter, which watches the
 * frame and the widgets made in its constructor. The model gets its pointer to the frame only when
 * the tree is complete, and loses it again before the widgets go. An applier about to change the
 * size of an area first cancels the editors open in it. The footer popups are built from the
 * model's item lists and hold the caller until they close.
 */
#include "display/ViewFrame.h"

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QScopedValueRollback>

#include "controls/AlignLayout.h"
#include "controls/Border.h"
#include "controls/InplacedEditors.h"
#include "controls/QPainterCanvas.h"
#include "controls/TranslateComponent.h"
#include "controls/imGauge.h"
#include "display/SubViewWidget.h"
#include "platform/base/EventLoop.h"

namespace {

// Slot l of FooterLabels is treated as the footer label with enum value l, both when the labels
// are placed and when an event is traced back to one, so the order here must stay that of the
// enum.
constexpr const char* FooterLabelNames[FooterLabelCount] = {
    "lbStartName", "lbStartValue", "lbStopName", "lbStopValue", "lbPoints",
    "lbSweepType", "lbSegmEdit",   "lbIFBW",     "lbFixedStim", "lbAverStatus"};
// One index serves both name tables, BadgePanels, BadgeLabels and the model's Badges, so a new
// badge needs the same place in each.
constexpr const char* BadgePanelNames[BadgeCount] = {"pnCor", "pnRcvCor", "pnPwrCor", "pnPExt", "pnSim"};
constexpr const char* BadgeLabelNames[BadgeCount] = {"lbCor", "lbRcvCor", "lbPwrCor", "lbPExt", "lbSim"};
// BuildFOMPanel appends the row number counted from 1, so the first entry names lbFOMPort1 and
// lbFOMPort2.
constexpr const char* FOMLabelNames[FOMLabelCount] = {"lbFOMPort",   "lbFOMStartName", "lbFOMStartValue",
                                                      "lbFOMAdjust", "lbFOMStopName",  "lbFOMStopValue"};

constexpr TColor Navy = RGBColor(0, 0, 128);
constexpr TColor BadgeWarningColor = 0x686FB0;
// Distance between the tops of the two label rows: with 14, the rows start at y 1 and y 15, each
// 13 pixels high.
constexpr int FOMRowHeight = 14;
constexpr int TitleLeft = 4;

// Qt accepts only pixel sizes above zero, so a zero or negative size is raised to 1.
QFont PixelFont(const char* family, int pixels) {
  QFont font{QString::fromUtf8(family)};
  font.setPixelSize(std::max(pixels, 1));
  return font;
}

// The palette colour alone would not show on a plain child widget; filling the background
// automatically makes Qt paint it.
void SetBackground(QWidget* widget, TColor color) {
  QPalette p = widget->palette();
  p.setColor(QPalette::Window, ToQColor(color));
  widget->setPalette(p);
  widget->setAutoFillBackground(true);
}

// Plain text format keeps Qt from reading markup into a caption. With no margin or indent, the
// text has the whole rectangle the model computed for it.
QLabel* PlainLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setMargin(0);
  label->setIndent(0);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  return label;
}

// Packs the modifiers into bits for the model: Shift is 1, Alt 2, Ctrl 4, so Shift with Ctrl gives
// 5.
unsigned ShiftOf(Qt::KeyboardModifiers modifiers) {
  unsigned shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= 1u;
  if (modifiers & Qt::AltModifier) shift |= 2u;
  if (modifiers & Qt::ControlModifier) shift |= 4u;
  return shift;
}

// Any button other than the right and middle ones, side buttons included, counts as the left.
TMouseButton ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::RightButton: return TMouseButton::mbRight;
    case Qt::MiddleButton: return TMouseButton::mbMiddle;
    default: return TMouseButton::mbLeft;
  }
}

}  // namespace

// Works in a fixed order: the widgets first, then the event filters, then the link from the model,
// then the first application of its state. While Building is true, Apply returns at once, so
// nothing touches a widget that does not exist yet.
TViewFrame::TViewFrame(int index, QWidget* parent, TObject* rangeOwner)
    : QWidget(parent), FModel(std::make_unique<TView>(rangeOwner)) {
  setObjectName(QStringLiteral("View%1").arg(index));
  // The model's edit requests name this widget by the model.
  SetEditWindow(this, FModel.get());
  FModel->Tag = index;
  setMinimumSize(50, 50);
  setFont(PixelFont("Kvezo Tahoma", 11));

  auto* layout = new AlignLayout(this, 0);
  OutterBorder = new TBorder(this);
  OutterBorder->setObjectName("OutterBorder");
  OutterBorder->SetWarningColor(RGBColor(0, 0, 0));
  OutterBorder->SetBorderLight(30);
  OutterBorder->SetBorderDark(70);
  layout->AddWidget(OutterBorder, TAlign::alClient);

  pnTitle = new QWidget(OutterBorder);
  pnTitle->setObjectName("pnTitle");
  pnTitle->hide();
  lbTitle = PlainLabel(pnTitle, "lbTitle");
  lbTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbTitle->setCursor(Qt::PointingHandCursor);
  OutterBorder->Layout()->AddWidget(pnTitle, TAlign::alTop);

  Footer = new QWidget(OutterBorder);
  Footer->setObjectName("Footer");
  OutterBorder->Layout()->AddWidget(Footer, TAlign::alBottom);

  InnerBorder = new TBorder(OutterBorder);
  InnerBorder->setObjectName("InnerBorder");
  InnerBorder->SetWarningColor(RGBColor(0, 0, 0));
  InnerBorder->SetBorderLight(30);
  InnerBorder->SetBorderDirection(bdDown);
  OutterBorder->Layout()->AddWidget(InnerBorder, TAlign::alClient);

  pnFOMState = new QWidget(InnerBorder);
  pnFOMState->setObjectName("pnFOMState");
  pnFOMState->resize(pnFOMState->width(), TView::FOMPanelHeight);
  pnFOMState->hide();
  InnerBorder->Layout()->AddWidget(pnFOMState, TAlign::alBottom);

  PaintArea = new QWidget(InnerBorder);
  PaintArea->setObjectName("PaintArea");
  PaintArea->setFont(PixelFont("Kvezo Lucida", 11));
  InnerBorder->Layout()->AddWidget(PaintArea, TAlign::alClient);
  PaintArea->installEventFilter(this);

  // Host i shows the model's panel i for the life of the frame, and its callbacks carry that
  // index. All hosts start hidden; ApplyPanels shows those the model wants.
  for (int i = 0; i < TView::PanelMax; ++i) {
    auto* host = new TSubViewWidget(*FModel->SubViews[static_cast<std::size_t>(i)], PaintArea);
    host->setObjectName(QStringLiteral("SubView%1").arg(i));
    host->OnPainted = [this, i] { FModel->PanelPainted(i); };
    host->OnDoubleClick = [this, i](QMouseEvent*) { FModel->PanelDoubleClick(i); };
    host->hide();
    SubViews[static_cast<std::size_t>(i)] = host;
  }

  BuildFooter();
  BuildFOMPanel();
  TranslateComponent(this);
  // Has to follow the two Build calls and the loop above, because only children that exist by now
  // get the filter.
  WatchPresses(this);
  // A press reaches the frame's mouse-down once, from the control it was made on.
  for (QWidget* w : std::initializer_list<QWidget*>{OutterBorder, Footer, pnSweep, pnTitle, lbTitle})
    w->setAttribute(Qt::WA_NoMousePropagation);
  for (QWidget* w : FooterLabels) w->setAttribute(Qt::WA_NoMousePropagation);
  for (QWidget* w : SubViews) w->setAttribute(Qt::WA_NoMousePropagation);

  // From here the model can reach the frame, and with Building cleared its Apply requests take
  // effect.
  FModel->Frame = this;
  Building = false;
  // The look comes first because the title's width is measured in the font it sets.
  ApplyLook();
  ApplyTitle();
  FModel->UpdateFooterTexts();
  FModel->LayoutFooter();
  ApplyPanels();
}

// Takes the tree down in the order its references need: callbacks, the model's link to the frame,
// the hosts, then the model. The hosts refer to panels owned by the model, so they must be gone
// before it is.
TViewFrame::~TViewFrame() {
  // The model's panels outlive their host widgets, which Qt deletes after this body.
  for (TSubViewWidget* host : SubViews) {
    host->OnPainted = nullptr;
    host->OnDoubleClick = nullptr;
  }
  // Keeps the model from calling back into a frame that is being destroyed.
  FModel->Frame = nullptr;
  for (TSubViewWidget* host : SubViews) delete host;
  // RepaintPanel tests for a null host, so the cleared array leaves it no dangling pointer.
  SubViews = {};
  FModel.reset();
}

// The sweep panel and the badges are placed by the footer's layout, one after another from the
// left. The text labels are plain children outside that layout and get their rectangles from the
// model in ApplyFooter.
void TViewFrame::BuildFooter() {
  pnSweep = new TBorder(Footer);
  pnSweep->setObjectName("pnSweep");
  pnSweep->Layout()->SetPadding(2);
  pnSweep->SetBorderDirection(bdDown);
  pnSweep->resize(TView::SweepPanelWidth, pnSweep->height());
  SweepProgress = new TimGauge(pnSweep);
  SweepProgress->setObjectName("SweepProgress");
  SweepProgress->SetGaugeSize(12);
  pnSweep->Layout()->AddWidget(SweepProgress, TAlign::alClient);

  auto* footerLayout = new AlignLayout(Footer, 0);
  footerLayout->AddWidget(pnSweep, TAlign::alLeft);
  for (int b = 0; b < BadgeCount; ++b) {
    auto* badge = new TBorder(Footer);
    badge->setObjectName(QString::fromUtf8(BadgePanelNames[b]));
    badge->Layout()->SetPadding(3);
    badge->SetWarningColor(BadgeWarningColor);
    badge->SetBorderDirection(bdDown);
    // A badge stays hidden until ApplyFooter finds its state visible.
    badge->hide();
    QLabel* label = PlainLabel(badge, BadgeLabelNames[b]);
    label->setAlignment(Qt::AlignCenter);
    badge->Layout()->AddWidget(label, TAlign::alClient);
    footerLayout->AddWidget(badge, TAlign::alLeft);
    BadgePanels[static_cast<std::size_t>(b)] = badge;
    BadgeLabels[static_cast<std::size_t>(b)] = label;
  }
  for (int l = 0; l < FooterLabelCount; ++l) {
    QLabel* label = PlainLabel(Footer, FooterLabelNames[l]);
    label->setCursor(Qt::PointingHandCursor);
    FooterLabels[static_cast<std::size_t>(l)] = label;
  }
  Footer->installEventFilter(this);
}

// Makes the same set of labels for both rows; they carry no text or position until ApplyFOMPanel
// fills them in.
void TViewFrame::BuildFOMPanel() {
  for (int r = 0; r < 2; ++r) {
    for (int l = 0; l < FOMLabelCount; ++l) {
      const std::string name = std::string(FOMLabelNames[l]) + std::to_string(r + 1);
      FOMLabels[static_cast<std::size_t>(r)][static_cast<std::size_t>(l)] = PlainLabel(pnFOMState, name.c_str());
    }
  }
  pnFOMState->installEventFilter(this);
}

// Covers the root and all its descendants present at the time of the call. Some were given the
// filter earlier; Qt then only moves it to the front of the list, so no event is seen twice.
// Popups made later are not watched.
void TViewFrame::WatchPresses(QWidget* root) {
  root->installEventFilter(this);
  for (QWidget* child : root->findChildren<QWidget*>()) child->installEventFilter(this);
}

// --- Applying the model --------------------------------------------------------------------

void TViewFrame::CancelEditsBeforeResize(const QSize& to) {
  // Compares with the present size, so the call must come before the resize. Width is tested first
  // because its cancel covers the whole frame, graphs included: from 800x600 to 700x500 everything
  // is cancelled, to 800x500 only the graph editors.
  if (to.width() != width())
    CancelEditsInside(this);
  else if (to.height() != height())
    CancelGraphEdits();
}

// The inner border holds both the paint area and the offset panel, so editors in either are
// cancelled, while those in the title line and the footer stay open.
void TViewFrame::CancelGraphEdits() { CancelEditsInside(InnerBorder); }

// Runs the chosen appliers with the look first, since ApplyTitle measures its text and ApplyFooter
// builds its label fonts from the frame's font, which ApplyLook may change.
void TViewFrame::Apply(unsigned parts) {
  if (Building) return;
  if (parts & IViewFrame::Look) ApplyLook();
  if (parts & IViewFrame::Title) ApplyTitle();
  if (parts & IViewFrame::Panels) ApplyPanels();
  if (parts & IViewFrame::Footer) ApplyFooter();
  if (parts & IViewFrame::FOMPanel) ApplyFOMPanel();
}

void TViewFrame::ApplyLook() {
  const TView& m = *FModel;
  // Borders, the footer's or the title's height lay out everything inside; a window taken
  // away (disabled, hidden) ends its editors. Colours and fonts change no size.
  const bool relaid = OutterBorder->BorderWidthNew() != m.OuterBorderWidth ||
                      InnerBorder->BorderWidthNew() != m.InnerBorderWidth ||
                      OutterBorder->BorderFrameShow() != m.OuterFrameShow || Footer->height() != m.FooterHeight ||
                      pnTitle->height() != m.TitleHeight || (isEnabled() && !m.Enabled) || (!isHidden() && !m.Visible);
  // Must run before the setters below: the test compares the widgets' present state with the
  // model's, and after the setters there would be no difference left to find.
  if (relaid) CancelEditsInside(this);
  for (TBorder* border : {OutterBorder, InnerBorder}) border->SetColor(m.Color);
  OutterBorder->SetBorderWidthNew(m.OuterBorderWidth);
  InnerBorder->SetBorderWidthNew(m.InnerBorderWidth);
  OutterBorder->SetBorderFrameShow(m.OuterFrameShow);
  for (QWidget* panel : {Footer, pnTitle, pnFOMState}) SetBackground(panel, m.Color);
  const QFont stateFont = PixelFont("Kvezo Tahoma", m.ChanStateFontSize);
  // Setting a font sends change events down to the children, so an unchanged font is left alone.
  // The paint area has a font of its own and does not follow this one.
  if (font() != stateFont) setFont(stateFont);
  for (TBorder* badge : BadgePanels) badge->setFont(stateFont);
  const QFont graphFont = PixelFont("Kvezo Lucida", m.ChanFontSize);
  if (PaintArea->font() != graphFont) PaintArea->setFont(graphFont);
  // Only the height comes from the model; the width is passed back as it is.
  if (Footer->height() != m.FooterHeight) Footer->resize(Footer->width(), m.FooterHeight);
  if (pnTitle->height() != m.TitleHeight) pnTitle->resize(pnTitle->width(), m.TitleHeight);
  pnSweep->setVisible(m.SweepVisible);
  if (isEnabled() != m.Enabled) setEnabled(m.Enabled);
  // Only a change shows or hides: a frame made without a parent is not shown by its model.
  if (isHidden() == m.Visible && (parentWidget() != nullptr || !m.Visible)) setVisible(m.Visible);
  // The border widths and the heights above feed this layout, so its cached arrangement is
  // dropped.
  OutterBorder->Layout()->invalidate();
}

void TViewFrame::ApplyTitle() {
  const TView& m = *FModel;
  // The title line takes its height from the graphs or gives it back; the footer stays.
  if (pnTitle->isHidden() == m.ShowTitle) {
    // Equality in the test means a change is due: the title is hidden and wanted, or shown and no
    // longer wanted. The editors are cancelled before setVisible moves the graphs.
    CancelEditsInside(pnTitle);
    CancelGraphEdits();
  }
  pnTitle->setVisible(m.ShowTitle);
  lbTitle->setText(QString::fromStdString(m.Title));
  // The label is only as wide as its text, so a click further along the title line does not count
  // as one on the title. The height stays at least 1: a title height of 18 gives 17, and 0 gives
  // 1.
  lbTitle->setGeometry(TitleLeft, 0, TextWidth(m.Title), std::max(m.TitleHeight - 1, 1));
}

void TViewFrame::ApplyPanels() {
  const TView& m = *FModel;
  for (int i = 0; i < TView::PanelMax; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const TRect& r = m.PanelRects[k];
    // Panels that follow the paint area's resize were judged where that resize began; a
    // new division of the graphs (a split of the traces) is the model's own layout.
    const QSize size(r.Right - r.Left, r.Bottom - r.Top);
    // Read before setVisible below. A panel that was hidden until now skips the cancel.
    const bool shown = !SubViews[k]->isHidden();
    if (!PanelsFollowPaintArea && shown && (!m.PanelVisible[k] || size != SubViews[k]->size()))
      CancelEditsInside(SubViews[k]);
    // The rectangle is set before the panel is shown, so it appears in its final place. A panel
    // being hidden keeps its old geometry.
    if (m.PanelVisible[k]) SubViews[k]->setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    SubViews[k]->setVisible(m.PanelVisible[k]);
  }
}

// Badges get only their width and visibility here and the layout places them; labels get complete
// rectangles from the model's LabelRect.
void TViewFrame::ApplyFooter() {
  const TView& m = *FModel;
  for (int b = 0; b < BadgeCount; ++b) {
    const auto k = static_cast<std::size_t>(b);
    const TBadgeState& state = m.Badges[k];
    BadgeLabels[k]->setText(QString::fromStdString(state.Caption));
    BadgePanels[k]->resize(state.Width, BadgePanels[k]->height());
    BadgePanels[k]->SetWarning(state.Warning);
    BadgePanels[k]->setVisible(state.Visible);
  }
  SweepProgress->SetGaugeDirection(m.GaugeDirection);
  pnSweep->setVisible(m.SweepVisible);
  const TColor inkColour = ColorToRGB(clWindowText);
  for (int l = 0; l < FooterLabelCount; ++l) {
    const auto k = static_cast<std::size_t>(l);
    const TLabelState& state = m.Labels[k];
    QLabel* label = FooterLabels[k];
    label->setText(QString::fromStdString(state.Caption));
    const TRect r = m.LabelRect(static_cast<TFooterLabel>(l));
    label->setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    // The hand cursor marks a label as clickable, so it follows Active, whereas the colour and the
    // underline follow Hover.
    label->setCursor(state.Active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, ToQColor(state.Hover ? Navy : inkColour));
    label->setPalette(p);
    // Starts from the frame's font each time, so a new font size reaches the label and an old
    // underline does not linger.
    QFont f = font();
    f.setUnderline(state.Hover);
    label->setFont(f);
    label->setVisible(state.Visible);
  }
  // Badge widths and visibility have just changed; activating the layout arranges the footer now
  // instead of on a later pass of the event loop.
  if (QLayout* l = Footer->layout()) {
    l->invalidate();
    l->activate();
  }
}

void TViewFrame::ApplyFOMPanel() {
  const TView& m = *FModel;
  // The offset panel takes its height from the graphs or gives it back.
  if (pnFOMState->isHidden() == m.FOMVisible) CancelGraphEdits();
  // The equality test above is true when the panel's visibility is about to flip, so the graph
  // editors are already cancelled when the space is taken or given back.
  pnFOMState->setVisible(m.FOMVisible);
  for (std::size_t r = 0; r < 2; ++r) {
    for (std::size_t l = 0; l < FOMLabelCount; ++l) {
      const TLabelState& state = m.FOMLabels[r][l];
      QLabel* label = FOMLabels[r][l];
      label->setText(QString::fromStdString(state.Caption));
      // Rows are counted from 0, so row 1 lands at y 1 + 14 = 15. The left edge and width come
      // from the model.
      label->setGeometry(state.Left, 1 + static_cast<int>(r) * FOMRowHeight, state.Width, FOMRowHeight - 1);
      label->setVisible(m.FOMVisible && state.Visible);
    }
  }
}

// Measures in pixels with the frame's own font, the one ApplyLook sets from the channel state font
// size.
int TViewFrame::TextWidth(const std::string& text) const {
  return QFontMetrics(font()).horizontalAdvance(QString::fromStdString(text));
}

// Each request ends in PanelPainted: at once for a panel not on screen, otherwise through
// OnPainted when the host has painted.
void TViewFrame::RepaintPanel(int index) {
  TSubViewWidget* host = SubViews[static_cast<std::size_t>(index)];
  // Slots are null while the constructor is still filling the array and after the destructor has
  // cleared it.
  if (host == nullptr) return;
  // A panel that is not on screen paints nothing, so nothing may wait for it.
  if (!host->isVisible()) {
    FModel->PanelPainted(index);
    return;
  }
  // Only schedules a paint, and Qt merges several requests into one, so there can be fewer
  // PanelPainted calls than requests.
  host->update();
}

void TViewFrame::AdvanceGauge(unsigned step) { SweepProgress->Next(step); }

// --- Popups --------------------------------------------------------------------------------------

QMenu* TViewFrame::BuildSweepTypeMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName("mnSweepType");
  auto* group = new QActionGroup(menu);
  // Keeps a single check mark in the menu.
  group->setExclusive(true);
  const auto& items = FModel->SweepTypeMenu;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const TMenuItem& item = items[static_cast<std::size_t>(i)];
    QAction* action = menu->addAction(QString::fromStdString(item.Caption));
    action->setCheckable(true);
    action->setChecked(item.Checked);
    action->setEnabled(item.Enabled);
    group->addAction(action);
    // The action reports its index in SweepTypeMenu, not its caption, so that list must keep its
    // order while the menu is open. With the menu as context, the connection ends with it.
    QObject::connect(action, &QAction::triggered, menu, [this, i] { FModel->SweepTypeSelect(i); });
  }
  return menu;
}

QWidget* TViewFrame::BuildIFBWPopup(QWidget* parent) {
  // A menu of Qt has no column breaks: the bandwidths are radio items in a grid of their
  // own, a new column at each break.
  auto* popup = new QFrame(parent, Qt::Popup);
  popup->setObjectName("mnIFBW");
  popup->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* grid = new QGridLayout(popup);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSpacing(0);
  int column = 0, row = 0;
  const auto& items = FModel->IFBWMenu;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const TMenuItem& item = items[static_cast<std::size_t>(i)];
    // A break on the very first item is ignored, as it would leave column 0 empty. With breaks on
    // items 0 and 4, items 0 to 3 fill column 0 and item 4 starts column 1 at row 0.
    if (item.Break && i > 0) {
      ++column;
      row = 0;
    }
    auto* button = new QRadioButton(QString::fromStdString(item.Caption), popup);
    // Radio buttons with one parent normally exclude each other; with that off, the marks show
    // just what the model's Checked flags say.
    button->setAutoExclusive(false);
    button->setChecked(item.Checked);
    button->setEnabled(item.Enabled);
    button->setProperty("Tag", item.Tag);
    // The popup closes before the model acts on the choice. Delete on close only schedules the
    // deletion, so the handler can still finish.
    QObject::connect(button, &QRadioButton::clicked, popup, [this, popup, i] {
      popup->close();
      FModel->IFBWSelect(i);
    });
    grid->addWidget(button, row++, column);
  }
  return popup;
}

// Blocks its caller until the popup is gone, while events keep being handled. The popup deletes
// itself on closing, so it is followed through a QPointer that turns null, and the caller must not
// use its pointer afterwards.
void TViewFrame::ShowAndWait(QWidget* popup) {
  QPointer<QWidget> guard(popup);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->move(QCursor::pos());
  popup->show();
  const auto closed = [&guard] { return guard.isNull() || !guard->isVisible(); };
  // Waits in the program's own event loop where there is one and otherwise handles Qt events
  // directly, sleeping between them.
  if (EventLoop) {
    EventLoop->pumpUntil(closed, NoTimeout);
  } else {
    while (!closed()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // A popup that was merely hidden, or is still open because the wait ended early, is closed here
  // so that it gets deleted.
  if (!guard.isNull()) guard->close();
}

void TViewFrame::Popup(TViewPopup popup) {
  if (PopupRunner) {
    PopupRunner(popup);
    return;
  }
  if (popup == TViewPopup::SweepType)
    ShowAndWait(BuildSweepTypeMenu(this));
  else
    ShowAndWait(BuildIFBWPopup(this));
}

// --- Events ----------------------------------------------------------------------------------------

TFooterLabel TViewFrame::FooterLabelOf(const QObject* object) const {
  for (int l = 0; l < FooterLabelCount; ++l)
    if (FooterLabels[static_cast<std::size_t>(l)] == object) return static_cast<TFooterLabel>(l);
  return FooterLabelCount;
}

// Names the same widgets that the constructor marks with WA_NoMousePropagation, and the two lists
// must agree: without the mark, Qt could pass an ignored press on to a parent listed here and the
// model would hear of it twice.
bool TViewFrame::ForwardsMouseDown(const QObject* object) const {
  if (object == OutterBorder || object == Footer || object == pnSweep || object == pnTitle || object == lbTitle)
    return true;
  if (FooterLabelOf(object) != FooterLabelCount) return true;
  for (const TSubViewWidget* host : SubViews)
    if (host == object) return true;
  return false;
}

bool TViewFrame::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
      if (watched == PaintArea) {
        // The flag tells ApplyPanels not to cancel editors for size changes that stem from this
        // resize. The rollback restores its earlier value on every way out.
        const QScopedValueRollback<bool> following(PanelsFollowPaintArea, true);
        FModel->SetPaintAreaSize(PaintArea->width(), PaintArea->height());
      }
      // Either widget's resize reports both widths, since the model takes them together.
      if (watched == Footer || watched == pnFOMState) FModel->FooterResize(Footer->width(), pnFOMState->width());
      break;
    case QEvent::MouseButtonPress: {
      // In place of the activation message: a press anywhere ends the hover highlight.
      FModel->MouseActivate();
      if (ForwardsMouseDown(watched)) {
        const auto* e = static_cast<QMouseEvent*>(event);
        // The position is relative to the widget that was pressed, not to the frame.
        const QPoint p = e->position().toPoint();
        FModel->SurfaceMouseDown(nullptr, ButtonOf(e->button()), ShiftOf(e->modifiers()), p.x(), p.y());
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      const auto* e = static_cast<QMouseEvent*>(event);
      const auto* widget = qobject_cast<QWidget*>(watched);
      // Qt sends the release to the widget that was pressed, even with the mouse elsewhere by
      // then. Only a release still inside it counts as a click, so dragging off a label cancels
      // the click.
      if (widget == nullptr || !widget->rect().contains(e->position().toPoint())) break;
      if (watched == lbTitle && e->button() == Qt::LeftButton) {
        FModel->lbTitleClick(lbTitle->x(), lbTitle->y(), lbTitle->height(), pnTitle->width());
        break;
      }
      const TFooterLabel label = FooterLabelOf(watched);
      // The bandwidth label passes on every button and leaves the choice to the model; the other
      // labels react to the left button alone.
      if (label == lbIFBW)
        FModel->lbIFBWMouseUp(ButtonOf(e->button()));
      else if (label != FooterLabelCount && e->button() == Qt::LeftButton)
        FModel->LabelClick(label);
      break;
    }
    case QEvent::Enter: {
      const TFooterLabel label = FooterLabelOf(watched);
      if (label != FooterLabelCount) FModel->LabelMouseEnter(label);
      break;
    }
    case QEvent::Leave: {
      const TFooterLabel label = FooterLabelOf(watched);
      if (label != FooterLabelCount) FModel->LabelMouseLeave(label);
      break;
    }
    default: break;
  }
  // The filter only observes: the cases above break out to this line, and the event still reaches
  // its widget.
  return QWidget::eventFilter(watched, event);
}

// Fills whatever the children leave uncovered with the model's colour, read afresh at each paint.
void TViewFrame::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), ToQColor(FModel->Color));
}
