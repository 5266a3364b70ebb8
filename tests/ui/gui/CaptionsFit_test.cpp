// Every caption of the soft-key column and the menu bar read whole: each soft key, page
// title and menu-bar button of the catalogue, in Russian and in English, at every soft-key
// font size the operator may choose, measured as the key's own painter draws it at the
// width the main window gives the column. A key drops the last characters of a caption
// that does not fit; the few captions that still lose some are listed with the reason.

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QToolButton>
#include <QWidget>
#include <initializer_list>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "KvezoResources.h"
#include "controls/AlignLayout.h"
#include "controls/KvzButton.h"
#include "controls/QPainterCanvas.h"
#include "controls/TranslateComponent.h"
#include "core/AppContext.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "ui/MenuBar.h"
#include "ui/SoftKeyTree.h"
#include "ui/model/Main.h"

namespace {

constexpr int FontSizes[] = {10, 11, 12, 13};
constexpr int DefaultFontSize = 11;

// The font sizes of `sizes` as a set of bits.
constexpr unsigned At(std::initializer_list<int> sizes) {
  unsigned mask = 0;
  for (int size : sizes) mask |= 1u << size;
  return mask;
}
constexpr unsigned AnySize = At({10, 11, 12, 13});

// A caption that may show cut at the font sizes `Sizes`, and why it must.
struct TKnownCut {
  const char* Language;
  const char* Text;
  unsigned Sizes;
  const char* Reason;
};

// The English texts are the catalogue's and stay as they are; the table's English column
// is fixed too, so a caption it lacks shows in English in either language.
constexpr const char* EnglishFixed = "English text fixed; wider than its key at these sizes";
constexpr const char* NoRussianPair = "no pair in the table: shows its English text, wider than its key";

constexpr TKnownCut KnownCuts[] = {
    {"RU", "Data-Based Definition", AnySize, NoRussianPair},
    {"RU", "R&S NRP-Z Sensors (USB)", AnySize, NoRussianPair},
    {"RU", "Touchstoune Format", AnySize, NoRussianPair},
    {"EN", "Active Trace/Channel", AnySize, EnglishFixed},
    {"EN", "Apply and Save to File...", AnySize, EnglishFixed},
    {"EN", "Calibrate Test Level", AnySize, EnglishFixed},
    {"EN", "Clear All Target Lines", AnySize, EnglishFixed},
    {"EN", "Clear Ripple Limit Table", AnySize, EnglishFixed},
    {"EN", "Continuous Adjust", At({11}), EnglishFixed},
    {"EN", "Continuous All Channels", AnySize, EnglishFixed},
    {"EN", "Data-Based Definition", AnySize, EnglishFixed},
    {"EN", "Delete All State Files", AnySize, EnglishFixed},
    {"EN", "Delete State File...", At({10, 11}), EnglishFixed},
    {"EN", "Isolation (Optional)", AnySize, EnglishFixed},
    {"EN", "Marker -> Response Ofs.", AnySize, EnglishFixed},
    {"EN", "Maximize Channel", At({10, 11}), EnglishFixed},
    {"EN", "Mixer/Converter Calibration", AnySize, EnglishFixed},
    {"EN", "On-Screen Keyboard", AnySize, EnglishFixed},
    {"EN", "One Path 2-Port Cal", At({10, 11, 13}), EnglishFixed},
    {"EN", "Port 1 @Freq 1 Load", AnySize, EnglishFixed},
    {"EN", "Port 1 @Freq 1 Open", AnySize, EnglishFixed},
    {"EN", "Port 1 @Freq 1 Short", AnySize, EnglishFixed},
    {"EN", "Port 1 @Freq 2 Load", AnySize, EnglishFixed},
    {"EN", "Port 1 @Freq 2 Open", AnySize, EnglishFixed},
    {"EN", "Port 1 @Freq 2 Short", AnySize, EnglishFixed},
    {"EN", "Port 1-2 @Freq 1 Thru", AnySize, EnglishFixed},
    {"EN", "Port 1-2 @Freq 2 Thru", AnySize, EnglishFixed},
    {"EN", "Port 2 @Freq 1 Load", AnySize, EnglishFixed},
    {"EN", "Port 2 @Freq 1 Open", AnySize, EnglishFixed},
    {"EN", "Port 2 @Freq 1 Short", AnySize, EnglishFixed},
    {"EN", "Port 2 @Freq 2 Load", AnySize, EnglishFixed},
    {"EN", "Port 2 @Freq 2 Open", AnySize, EnglishFixed},
    {"EN", "Port 2 @Freq 2 Short", AnySize, EnglishFixed},
    {"EN", "Port1-2 Isol (Optional)", AnySize, EnglishFixed},
    {"EN", "Power Meter Setup", At({10, 11}), EnglishFixed},
    {"EN", "Power Sensor Zero Correction", AnySize, EnglishFixed},
    {"EN", "R&S NRP-Z Sensors (USB)", AnySize, EnglishFixed},
    {"EN", "R-Rcv Compress at Test Level", AnySize, EnglishFixed},
    {"EN", "Receiver Calibration", AnySize, EnglishFixed},
    {"EN", "Remove All Markers", AnySize, EnglishFixed},
    {"EN", "Restore Limit Table", At({10, 11}), EnglishFixed},
    {"EN", "Restore Ripple Limit Table", AnySize, EnglishFixed},
    {"EN", "Ripple Value Band", At({10}), EnglishFixed},
    {"EN", "Save Data To Touchstone File", AnySize, EnglishFixed},
    {"EN", "Save Ripple Limit Table", AnySize, EnglishFixed},
    {"EN", "Save To Touchstone File", AnySize, EnglishFixed},
    {"EN", "Scalar Mixer Calibration", AnySize, EnglishFixed},
    {"EN", "Search Peak Right", At({10}), EnglishFixed},
    {"EN", "Search Range Lines", AnySize, EnglishFixed},
    {"EN", "Search Target Right", AnySize, EnglishFixed},
    {"EN", "Set Frequency Low Pass", AnySize, EnglishFixed},
    {"EN", "Synthesizer Parameters...", AnySize, EnglishFixed},
    {"EN", "System Calibration", At({10, 11}), EnglishFixed},
    {"EN", "System Correction", At({10, 11}), EnglishFixed},
    {"EN", "T-Rcv Compress at Test Level", AnySize, EnglishFixed},
    {"EN", "Test Beep Complete", AnySize, EnglishFixed},
    {"EN", "Test Beep Warning", At({10, 11}), EnglishFixed},
    {"EN", "Touchstoune Format", AnySize, EnglishFixed},
    {"EN", "Vector Mixer Calibration", AnySize, EnglishFixed},
};

// Keeps what the painter draws as text; the caption is a key's last text.
class TCaptionCanvas : public TQPainterCanvas {
 public:
  using TQPainterCanvas::TQPainterCanvas;
  int DrawText(std::string_view text, TRect& r, unsigned flags) override {
    if (!(flags & dtCalcRect)) Drawn = std::string(text);
    return TQPainterCanvas::DrawText(text, r, flags);
  }
  std::string Drawn;
};

template <class Face>
std::string DrawnCaption(Face& face) {
  QImage image(face.size(), QImage::Format_RGB32);
  QPainter painter(&image);
  TCaptionCanvas canvas(painter);
  face.PaintFace(canvas);
  return canvas.Drawn;
}

// The pixels of the text colour (pure red) on a button drawn `width` wide; an even change
// of width moves the centred text by whole pixels.
int TextInk(QToolButton& button, int width) {
  const QSize own = button.size();
  button.resize(width, own.height());
  QImage image(button.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  button.render(&image);
  button.resize(own);
  int ink = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      ink += qRed(pixel) > 200 && qGreen(pixel) < 100 && qBlue(pixel) < 100;
    }
  }
  return ink;
}

// Blanks at either end are room, not text: losing them cuts nothing.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A caption shown cut: where, and the font sizes at which it is.
struct TCut {
  std::string Where;
  std::set<int> Sizes;
};
using TCuts = std::map<std::string, TCut>;

void Note(TCuts& cuts, const std::string& text, const std::string& where, int size) {
  TCut& cut = cuts[Trimmed(text)];
  if (cut.Where.empty()) cut.Where = where;
  cut.Sizes.insert(size);
}

// The column as the main window makes it at `size`: pages as wide as the panel less its
// bevel, and the menu bar's buttons at their fixed width, translated as the window is.
TCuts CutCaptions(int size) {
  TCuts cuts;
  QWidget bar;
  bar.resize(TMain::SoftKeyPanelWidth(size), TMain::ClientHeight);
  auto* layout = new AlignLayout(&bar);
  TSoftKeyTree tree(&bar, layout, size);
  layout->setGeometry(bar.rect());
  tree.SetFontSize(size);
  QWidget menuPanel;
  menuPanel.resize(TMain::ClientWidth, 19);
  TMainMenuBar menu(&menuPanel, tree, {});
  menu.SetFontSize(size);
  TranslateComponent(&bar);
  TranslateComponent(&menuPanel);

  for (int p = 0; p < PageCount; ++p) {
    TKvzButtonBar* page = tree.Page(static_cast<PageId>(p));
    EXPECT_EQ(page->width(), TMain::SoftKeyPanelWidth(size));
    TKvzButton* title = page->TopButton;
    EXPECT_EQ(title->width(), page->width());
    if (Trimmed(DrawnCaption(*title)) != Trimmed(title->Caption()))
      Note(cuts, title->Caption(), "title of " + page->objectName().toStdString(), size);
  }
  for (int k = 0; k < KeyCount; ++k) {
    TKvzSpeedButton* key = tree.Key(static_cast<KeyId>(k));
    const TKvzButtonBar* page = tree.Page(SoftKeyTable[static_cast<std::size_t>(k)].Page);
    key->resize(page->width(), page->TopButton->height());
    // A key the operator's choice may tick draws its caption beside the mark: measured
    // that way too.
    for (bool checked : {false, true}) {
      key->SetChecked(checked);
      const std::string caption = key->DisplayCaption();
      if (Trimmed(DrawnCaption(*key)) != Trimmed(caption)) Note(cuts, caption, "key " + key->Name(), size);
    }
  }
  // A menu-bar button draws through the style, its drop-down arrow at the right: its text
  // reads whole when the button shows as many of its pixels as a button with room to
  // spare does, none clipped, elided or under the arrow.
  menu.SetFontColor(RGBColor(255, 0, 0));
  for (int t = 0; t < MenuTopCount; ++t) {
    QToolButton* button = menu.Button(static_cast<MenuTopId>(t));
    if (TextInk(*button, button->width()) != TextInk(*button, button->width() + 200))
      Note(cuts, button->text().toStdString(), "menu bar " + button->objectName().toStdString(), size);
  }
  return cuts;
}

void InstallLanguage(const char* language) {
  TAppContext& context = TAppContext::Instance();
  context.Install(std::make_unique<TResourceTable>(KvezoResources()));
  context.Install(std::make_unique<TLang>())->DataModuleCreate(language, std::nullopt, nullptr);
}

// Every cut caption is a listed one, cut only at the sizes listed; what the listed ones
// show now is told, so the list shrinks when a caption comes to read whole.
void ExpectOnlyKnownCuts(const char* language) {
  InstallLanguage(language);
  TCuts cuts;
  for (int size : FontSizes) {
    for (auto& [text, cut] : CutCaptions(size)) {
      TCut& all = cuts[text];
      if (all.Where.empty()) all.Where = cut.Where;
      all.Sizes.insert(cut.Sizes.begin(), cut.Sizes.end());
    }
  }
  const auto sizesText = [](const std::set<int>& sizes) {
    std::string text;
    for (int size : sizes) text += ' ' + std::to_string(size);
    return text;
  };
  std::set<std::string> listed;
  for (const TKnownCut& known : KnownCuts) {
    if (std::string(known.Language) != language) continue;
    listed.insert(known.Text);
    const auto found = cuts.find(known.Text);
    std::set<int> whole;
    for (int size : FontSizes) {
      if ((known.Sizes & (1u << size)) && (found == cuts.end() || !found->second.Sizes.count(size))) whole.insert(size);
    }
    if (found == cuts.end()) {
      std::cout << "[ WHOLE    ] " << language << " '" << known.Text << "' reads whole at every size: unlist it\n";
      continue;
    }
    std::cout << "[ CUT      ] " << language << " '" << known.Text << "' (" << found->second.Where << ") at"
              << sizesText(found->second.Sizes) << ": " << known.Reason;
    if (!whole.empty()) std::cout << "; whole now at" << sizesText(whole);
    std::cout << '\n';
    for (int size : found->second.Sizes)
      EXPECT_TRUE(known.Sizes & (1u << size)) << language << " '" << known.Text << "' is cut at " << size;
  }
  for (const auto& [text, cut] : cuts) {
    if (!listed.count(text))
      ADD_FAILURE() << language << " '" << text << "' (" << cut.Where << ") is cut at" << sizesText(cut.Sizes);
  }
}

TEST(CaptionsFit, RussianCaptionsReadWholeAtEveryFontSize) { ExpectOnlyKnownCuts("RU"); }

TEST(CaptionsFit, EnglishCaptionsReadWholeOrAreListedWithTheirReason) { ExpectOnlyKnownCuts("EN"); }

// The measures themselves: a caption wider than its key or button is found cut, one that
// fits is not.
TEST(CaptionsFit, TheMeasureFindsACaptionTooWideForItsKey) {
  QWidget page;
  auto* key = new TKvzSpeedButton(&page);
  TFont font;
  font.Name = "Kvezo Tahoma";
  font.Height = DefaultFontSize;
  key->SetFont(font);
  key->resize(TMain::SoftKeyPanelWidth(DefaultFontSize), 50);
  key->SetCaption("Start");
  EXPECT_EQ(DrawnCaption(*key), "Start");
  key->SetCaption("Save Data To Touchstone File");
  const std::string drawn = DrawnCaption(*key);
  EXPECT_LT(drawn.size(), key->Caption().size());
  EXPECT_EQ(key->Caption().rfind(drawn, 0), 0u) << drawn;

  QWidget panel;
  QToolButton button(&panel);
  button.setToolButtonStyle(Qt::ToolButtonTextOnly);
  button.setPopupMode(QToolButton::InstantPopup);
  QMenu menu(&button);
  button.setMenu(&menu);
  QPalette palette = button.palette();
  palette.setColor(QPalette::ButtonText, Qt::red);
  button.setPalette(palette);
  button.resize(TMainMenuBar::ButtonWidth, DefaultFontSize + 8);
  button.setText(QStringLiteral("Stimulus"));
  EXPECT_EQ(TextInk(button, button.width()), TextInk(button, button.width() + 200));
  button.setText(QStringLiteral("Stimulus Stimulus Stimulus"));
  EXPECT_LT(TextInk(button, button.width()), TextInk(button, button.width() + 200));
}

}  // namespace
