// Every caption and value line of the soft-key column and the menu bar read whole: each soft
// key, page title and menu-bar button of the catalogue, in Russian and in English, at every
// soft-key font size the operator may choose, measured as the key's own painter draws it at
// the width the main window gives the column. Keys and titles are measured with each value
// line they show at run time: what the program's synchronisers give them with each of the
// program's kits active, and what a checked radio key reports up the tree. A text too wide
// for its line is laid out again in the room the face has; none may lose characters.

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KvezoResources.h"
#include "calibration/CalKitsDM.h"
#include "controls/AlignLayout.h"
#include "controls/KvzButton.h"
#include "controls/QPainterCanvas.h"
#include "controls/TranslateComponent.h"
#include "core/AppContext.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "tests/support/gui/ProgramFixture.h"
#include "ui/MainForm.h"
#include "ui/MenuBar.h"
#include "ui/SoftKeyTree.h"
#include "ui/model/Main.h"

namespace {

constexpr int FontSizes[] = {10, 11, 12, 13};
constexpr int DefaultFontSize = 11;

// Keeps what the painter draws as text, each text with its line breaks as blanks.
class TCaptionCanvas : public TQPainterCanvas {
 public:
  using TQPainterCanvas::TQPainterCanvas;
  int DrawText(std::string_view text, TRect& r, unsigned flags) override {
    if (!(flags & dtCalcRect)) {
      std::string shown(text);
      std::replace(shown.begin(), shown.end(), '\n', ' ');
      Drawn.push_back(shown);
      // Drawn whole is also drawn inside its box (what lies outside is clipped) and the
      // box inside the face: a wrapped text's second line must show.
      TRect measure{r.Left, r.Top, r.Right, r.Top};
      TQPainterCanvas::DrawText(text, measure, flags | dtCalcRect);
      Inside = Inside && measure.Right <= r.Right && measure.Bottom <= r.Bottom && r.Top >= 0 && r.Bottom <= FaceHeight;
    }
    return TQPainterCanvas::DrawText(text, r, flags);
  }
  std::vector<std::string> Drawn;
  bool Inside = true;
  int FaceHeight = 0;
};

// Blanks at either end are room, not text: losing them cuts nothing.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The texts as drawn, trimmed; none when part of one falls outside its box or the face.
template <class Face>
std::vector<std::string> DrawnTexts(Face& face, int faceHeight) {
  QImage image(face.size(), QImage::Format_RGB32);
  QPainter painter(&image);
  TCaptionCanvas canvas(painter);
  canvas.FaceHeight = faceHeight;
  face.PaintFace(canvas);
  if (!canvas.Inside) return {};
  for (std::string& text : canvas.Drawn) text = Trimmed(text);
  return canvas.Drawn;
}

int FaceHeight(TKvzButton& title) { return title.height(); }
int FaceHeight(TKvzSpeedButton& key) { return KvzFaceBand(key.Break(), key.BreakHide(), key.height()).FaceHeight; }

// The caption as drawn: the last text the painter draws; empty when a text falls outside.
template <class Face>
std::string DrawnCaption(Face& face) {
  const std::vector<std::string> drawn = DrawnTexts(face, FaceHeight(face));
  return drawn.empty() ? std::string() : drawn.back();
}

// Caption and value line both drawn whole.
template <class Face>
bool ReadsWhole(Face& face, const std::string& caption, const std::string& sub) {
  const std::vector<std::string> drawn = DrawnTexts(face, FaceHeight(face));
  const auto shows = [&drawn](const std::string& text) {
    return Trimmed(text).empty() || std::find(drawn.begin(), drawn.end(), Trimmed(text)) != drawn.end();
  };
  return !drawn.empty() && shows(caption) && shows(sub);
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

// The value lines each key and title shows at run time, by its name, in one language.
using TShownSubs = std::map<std::string, std::set<std::string>>;

// The column as the main window makes it at `size`: pages as wide as the panel less its
// bevel, and the menu bar's buttons at their fixed width, translated as the window is.
// Each key and title is measured with its own value line and with each of `shown`.
TCuts CutCaptions(int size, const TShownSubs& shown) {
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
  const auto runTime = [&shown](const std::string& name) {
    const auto found = shown.find(name);
    return found == shown.end() ? std::set<std::string>{} : found->second;
  };

  const auto title = [&](TKvzButtonBar* page) {
    TKvzButton* key = page->TopButton;
    if (!ReadsWhole(*key, key->Caption(), key->SubCaption()))
      Note(cuts, key->Caption() + " / " + key->SubCaption(), "title of " + page->objectName().toStdString(), size);
  };
  // A key the operator's choice may tick draws its caption beside the mark: measured
  // that way too.
  const auto key = [&](TKvzSpeedButton* k) {
    const bool own = k->Checked();
    for (bool checked : {false, true}) {
      k->SetChecked(checked);
      const std::string caption = k->DisplayCaption();
      if (!ReadsWhole(*k, caption, k->SubCaption())) Note(cuts, caption + " / " + k->SubCaption(), "key " + k->Name(), size);
    }
    k->SetChecked(own);
  };

  for (int p = 0; p < PageCount; ++p) {
    TKvzButtonBar* page = tree.Page(static_cast<PageId>(p));
    EXPECT_EQ(page->width(), TMain::SoftKeyPanelWidth(size));
    EXPECT_EQ(page->TopButton->width(), page->width());
    title(page);
    const std::string own = page->TopButton->SubCaption();
    for (const std::string& sub : runTime(page->objectName().toStdString())) {
      page->TopButton->SetSubCaption(sub);
      title(page);
    }
    page->TopButton->SetSubCaption(own);
  }
  for (int k = 0; k < KeyCount; ++k) {
    TKvzSpeedButton* one = tree.Key(static_cast<KeyId>(k));
    const TKvzButtonBar* page = tree.Page(SoftKeyTable[static_cast<std::size_t>(k)].Page);
    one->resize(page->width(), page->TopButton->height());
    key(one);
    const std::string own = one->SubCaption();
    for (const std::string& sub : runTime(one->Name())) {
      one->SetSubCaption(sub);
      key(one);
    }
    one->SetSubCaption(own);
  }
  // Each radio key checked in turn reports its value to its page's title and to the keys
  // that open the page, and from a checked radio key there further up.
  for (int k = 0; k < KeyCount; ++k) {
    TKvzSpeedButton* radio = tree.Key(static_cast<KeyId>(k));
    if (!radio->RadioItem()) continue;
    radio->SetChecked(true);
    for (TKvzButtonBar* page = tree.Page(SoftKeyTable[static_cast<std::size_t>(k)].Page); page;) {
      title(page);
      TKvzButtonBar* next = nullptr;
      for (int o = 0; o < KeyCount; ++o) {
        TKvzSpeedButton* opener = tree.Key(static_cast<KeyId>(o));
        if (opener->Link() != page) continue;
        key(opener);
        if (opener->RadioItem() && opener->Checked() && opener->ExportSubCaption())
          next = tree.Page(SoftKeyTable[static_cast<std::size_t>(o)].Page);
      }
      page = next;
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

// No caption or value line is cut at any size; every cut one is told with where it shows.
void ExpectNoCuts(const char* language, const TShownSubs& shown) {
  InstallLanguage(language);
  TCuts cuts;
  for (int size : FontSizes) {
    for (auto& [text, cut] : CutCaptions(size, shown)) {
      TCut& all = cuts[text];
      if (all.Where.empty()) all.Where = cut.Where;
      all.Sizes.insert(cut.Sizes.begin(), cut.Sizes.end());
    }
  }
  for (const auto& [text, cut] : cuts) {
    std::string sizes;
    for (int size : cut.Sizes) sizes += ' ' + std::to_string(size);
    ADD_FAILURE() << language << " '" << text << "' (" << cut.Where << ") is cut at" << sizes;
  }
}

// The running program's column, from which the value lines are read.
class CaptionsFitInProgram : public ProgramTest {
 protected:
  // What the synchronisers give every key and title with each of the program's kits
  // active (kit and standard names, "not defined" where a kit lacks a standard), besides
  // what the other synchronisers show from the start, the program running in the language
  // asked for. The program ends afterwards and the context is left empty.
  TShownSubs RunTimeSubCaptions(bool english) {
    WriteBytes(Dir.Path("settings.ini"), std::string("[Kvezo]\r\nDemoMode=Yes\r\nLanguage=") + (english ? "EN" : "RU") + "\r\n");
    Start();
    EXPECT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
    TSoftKeyTree& tree = *MainForm->Tree;
    TCalKitsDM& kits = *GetCalKitStore();
    EXPECT_EQ(UsesEnglish(), english);
    TShownSubs shown;
    for (int kit = 0; kit < TCalKitsDM::KitCount; ++kit) {
      kits.SetActiveKitIndex(kit);
      MainForm->Model.SyncCalKitKeys(nullptr);
      for (int p = 0; p < PageCount; ++p) {
        const TKvzButtonBar* page = tree.Page(static_cast<PageId>(p));
        if (!page->TopButton->SubCaption().empty())
          shown[page->objectName().toStdString()].insert(page->TopButton->SubCaption());
      }
      for (int k = 0; k < KeyCount; ++k) {
        const TKvzSpeedButton* key = tree.Key(static_cast<KeyId>(k));
        if (!key->SubCaption().empty()) shown[key->Name()].insert(key->SubCaption());
      }
    }
    Program.reset();
    TAppContext::Instance().Reset();
    return shown;
  }
};

TEST_F(CaptionsFitInProgram, RussianCaptionsReadWholeAtEveryFontSize) { ExpectNoCuts("RU", RunTimeSubCaptions(false)); }

TEST_F(CaptionsFitInProgram, EnglishCaptionsReadWholeAtEveryFontSize) { ExpectNoCuts("EN", RunTimeSubCaptions(true)); }

// The program's kits give the scalar mixer's standard keys and the calibration titles
// their value lines only at run time: the lines the measure above reads are there.
TEST_F(CaptionsFitInProgram, TheRunTimeValueLinesReachTheCalibrationKeysAndTitles) {
  const TShownSubs shown = RunTimeSubCaptions(true);
  for (const char* name : {"btSMCOpenP1F1", "btSMCShortP2F2", "btSMCThruF1", "bbScalarMixerReflection1", "bbCalKits"}) {
    const auto found = shown.find(name);
    EXPECT_TRUE(found != shown.end() && !found->second.empty()) << name;
  }
}

// The measures themselves: a caption wider than its key or button is found cut, one that
// fits or wraps inside the face is not.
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
  EXPECT_EQ(DrawnCaption(*key), "Save Data To Touchstone File");  // on two lines
  // With a value line under it, both wrap where they fit together.
  key->SetSubCaption("On");
  EXPECT_TRUE(ReadsWhole(*key, "Save Data To Touchstone File", "On"));
  key->SetCaption("Start");
  key->SetSubCaption("R&S NRP-Z Sensors (USB)");
  EXPECT_TRUE(ReadsWhole(*key, "Start", "R&S NRP-Z Sensors (USB)"));
  // Too long for the face, the caption is cut, and so is a value line.
  for (const auto& [caption, sub] : {std::pair<std::string, std::string>{"Save Data To Touchstone File And Then", "On"},
                                     {"Save Data To Touchstone File And Then To Another Touchstone File", ""}}) {
    key->SetCaption(caption);
    key->SetSubCaption(sub);
    const std::string drawn = DrawnCaption(*key);
    EXPECT_LT(drawn.size(), caption.size());
    EXPECT_EQ(caption.rfind(drawn, 0), 0u) << drawn;
  }
  key->SetCaption("Start");
  key->SetSubCaption("R&S NRP-Z Sensors (USB) And Another Sensor Of A Long Name");
  EXPECT_FALSE(ReadsWhole(*key, "Start", key->SubCaption()));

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
