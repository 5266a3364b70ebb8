// Every caption of the soft-key column and the menu bar read whole: each soft key, page
// title and menu-bar button of the catalogue, in Russian and in English, at every soft-key
// font size the operator may choose, measured as the key's own painter draws it at the
// width the main window gives the column. A caption too wide for one line wraps onto a
// second inside the key's face; one that cannot (a sub-caption under it, no room for the
// lines) loses its last characters, and none may.

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QToolButton>
#include <QWidget>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>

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

// Keeps what the painter draws as text; the caption is a key's last text.
class TCaptionCanvas : public TQPainterCanvas {
 public:
  using TQPainterCanvas::TQPainterCanvas;
  int DrawText(std::string_view text, TRect& r, unsigned flags) override {
    if (!(flags & dtCalcRect)) {
      Drawn = std::string(text);
      // Drawn whole is also drawn inside its box (what lies outside is clipped) and the
      // box inside the face: a wrapped caption's second line must show.
      TRect measure{r.Left, r.Top, r.Right, r.Top};
      TQPainterCanvas::DrawText(text, measure, flags | dtCalcRect);
      Inside = Inside && measure.Right <= r.Right && measure.Bottom <= r.Bottom && r.Top >= 0 && r.Bottom <= FaceHeight;
    }
    return TQPainterCanvas::DrawText(text, r, flags);
  }
  std::string Drawn;
  bool Inside = true;
  int FaceHeight = 0;
};

// The caption as drawn; empty when part of it falls outside its box or the face.
template <class Face>
std::string DrawnCaption(Face& face) {
  QImage image(face.size(), QImage::Format_RGB32);
  QPainter painter(&image);
  TCaptionCanvas canvas(painter);
  canvas.FaceHeight = face.height();
  face.PaintFace(canvas);
  return canvas.Inside ? canvas.Drawn : std::string();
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

// No caption is cut at any size; every cut one is told with where it shows.
void ExpectNoCuts(const char* language) {
  InstallLanguage(language);
  TCuts cuts;
  for (int size : FontSizes) {
    for (auto& [text, cut] : CutCaptions(size)) {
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

TEST(CaptionsFit, RussianCaptionsReadWholeAtEveryFontSize) { ExpectNoCuts("RU"); }

TEST(CaptionsFit, EnglishCaptionsReadWholeAtEveryFontSize) { ExpectNoCuts("EN"); }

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
  // Under a sub-caption, or too long for two lines, it is cut.
  for (const auto& [caption, sub] : {std::pair<std::string, std::string>{"Save Data To Touchstone File", "On"},
                                     {"Save Data To Touchstone File And Then To Another Touchstone File", ""}}) {
    key->SetCaption(caption);
    key->SetSubCaption(sub);
    const std::string drawn = DrawnCaption(*key);
    EXPECT_LT(drawn.size(), caption.size());
    EXPECT_EQ(caption.rfind(drawn, 0), 0u) << drawn;
  }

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
