/*
 * Turns SoftPageTable and SoftKeyTable into widgets and lets the rest of the program address them
 * by id. An id is the index into Pages or Keys, and the two maps lead back from a widget to its
 * id. Most accessors pass straight through to the widget, which holds the state; only the menu
 * item flags and the count of program page changes live in the tree. NoPage and NoKey stand for a
 * missing link or widget and must never be used as an index.
 */
#include "ui/SoftKeyTree.h"

#include <QImage>
#include <QPainter>

#include "controls/AlignLayout.h"
#include "controls/KvzButton.h"
#include "controls/KvzEditButton.h"
#include "controls/QPainterCanvas.h"
#include "controls/model/CoefficientCaption.h"
#include "ui/model/LayoutPicture.h"
#include "ui/model/Main.h"

namespace {

TFont SoftKeyFont(int size) {
  TFont font;
  font.Name = "Kvezo Tahoma";
  font.Height = size;
  return font;
}

// The class chosen here decides what works later: the constructor gives an edit meaning only to
// keys that are a TKvzCustomEdit, and BigValue exists only on a TKvzEditButton. Any kind without
// its own case becomes a plain speed button.
TKvzSpeedButton* MakeKey(const TSoftKeyInfo& info, TKvzButtonBar* page) {
  switch (info.Kind) {
    case TSoftKeyKind::Value:
      return new TKvzEditButton(page);
    case TSoftKeyKind::Text:
      return new TKvzTextButton(page);
    case TSoftKeyKind::Plain:
      break;
  }
  return new TKvzSpeedButton(page);
}

// The layout's picture on a margin of a colour the key leaves out.
TBitmap LayoutGlyph(int layout) {
  const TColor margin = RGBColor(255, 0, 255);
  // The image is two pixels larger each way and the picture is drawn from 1 to its size plus 1,
  // which leaves a margin one pixel wide on all four sides. The fill colour must stay equal to
  // `margin`.
  QImage image(LayoutPictureWidth + 2, LayoutPictureHeight + 2, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  {
    // The block ends the painter, and with it all drawing, before the loops below read the pixels.
    QPainter painter(&image);
    TQPainterCanvas canvas(painter);
    DrawLayoutPicture(canvas, layout, {1, 1, LayoutPictureWidth + 1, LayoutPictureHeight + 1});
  }
  TBitmap glyph(image.width(), image.height(), margin);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      glyph.SetPixel(x, y, RGBColor(static_cast<std::uint8_t>(qRed(pixel)), static_cast<std::uint8_t>(qGreen(pixel)),
                                    static_cast<std::uint8_t>(qBlue(pixel))));
    }
  }
  glyph.Transparent = true;
  return glyph;
}

}  // namespace

TSoftKeyTree::TSoftKeyTree(QWidget* bar, AlignLayout* layout, int fontSize) {
  // The array starts out all false, so the items are enabled explicitly; the checked flags keep
  // their false start.
  ItemEnabled.fill(true);
  const int width = TMain::SoftKeyPanelWidth(fontSize);
  // All pages are made before the first key, because a key's link or a page's parent may name a
  // page that comes later in the table.
  for (int p = 0; p < PageCount; ++p) {
    const TSoftPageInfo& info = SoftPageTable[static_cast<std::size_t>(p)];
    auto* page = new TKvzButtonBar(bar);
    // The length is passed along, so the name need not end in a zero.
    page->setObjectName(QString::fromUtf8(info.Name.data(), static_cast<int>(info.Name.size())));
    page->resize(width, TMain::ClientHeight);
    page->TopButton->SetCaption(std::string(info.Title));
    Pages[static_cast<std::size_t>(p)] = page;
    PageIds.emplace(page, static_cast<PageId>(p));
  }
  // A key's place within its page's range gives its top edge. With First = 7, key 7 goes to 10,
  // key 8 to 20 and key 9 to 10 * (9 - 7 + 1) = 30. The keys of a page must therefore stand
  // together in the table.
  for (int k = 0; k < KeyCount; ++k) {
    const TSoftKeyInfo& info = SoftKeyTable[static_cast<std::size_t>(k)];
    TKvzButtonBar* page = Page(info.Page);
    TKvzSpeedButton* key = MakeKey(info, page);
    key->SetName(std::string(info.Name));
    key->SetCaption(std::string(info.Caption));
    key->SetSubCaption(std::string(info.SubCaption));
    key->SetRadioItem(info.Radio);
    key->Tag = info.Tag;
    key->setEnabled(!info.Disabled);
    key->SetChecked(info.Checked);
    if (info.Link != NoPage) key->SetLink(Page(info.Link));
    // The page sorts its keys by their top edge: the table's order is the screen order.
    key->move(0, 10 * (k - KeysOf(info.Page).First + 1));
    Keys[static_cast<std::size_t>(k)] = key;
    KeyIds.emplace(key, static_cast<KeyId>(k));
    if (auto* edit = dynamic_cast<TKvzCustomEdit*>(key)) {
      // The closure looks at OnEditMeaning only when it is called, so the handler may be set after
      // construction; until then the key gets a default TEditMeaning. It holds `this`, so the tree
      // must still exist whenever a key asks.
      edit->MeaningOfEdit = [this, id = static_cast<KeyId>(k)] {
        return OnEditMeaning ? OnEditMeaning(id) : TEditMeaning();
      };
    }
  }
  // The n-th key of each of these pages gets layout picture n, so the order of their keys in the
  // table must follow the layout numbers.
  for (PageId layoutPage : {PageId::bbChanLayout, PageId::bbTraceLayout}) {
    const TKeyRange range = KeysOf(layoutPage);
    for (int n = 0; n < range.Count; ++n) {
      const TBitmap glyph = LayoutGlyph(n);
      TKvzSpeedButton* key = Keys[static_cast<std::size_t>(range.First + n)];
      key->SetGlyph(&glyph);
      // A soft key keeps its picture count when given a picture, and draws none but one.
      key->SetNumGlyphs(1);
    }
  }
  // The model coefficients' captions keep their catalogue form; the keys draw the
  // exponent and the unit's power raised.
  for (KeyId coefficient : {KeyId::btStdC0, KeyId::btStdC1, KeyId::btStdC2, KeyId::btStdC3, KeyId::btStdL0,
                            KeyId::btStdL1, KeyId::btStdL2, KeyId::btStdL3}) {
    Keys[static_cast<std::size_t>(coefficient)]->SetCaptionDisplay(
        [](const std::string& caption) { return CoefficientCaptionText(caption); });
  }
  // Runs once every key has been made, linked and placed, so Loaded() finds the page complete. A
  // page without a parent keeps a title key without a link.
  for (int p = 0; p < PageCount; ++p) {
    TKvzButtonBar* page = Pages[static_cast<std::size_t>(p)];
    const PageId parent = SoftPageTable[static_cast<std::size_t>(p)].Parent;
    if (parent != NoPage) page->TopButton->SetLink(Page(parent));
    page->Loaded();
    layout->AddWidget(page, TAlign::alClient);
  }
  // Comes last because it goes through every entry of Pages and Keys, which must all be filled by
  // then.
  SetFontSize(fontSize);
}

// Returns NoKey for a null pointer and for a key the tree did not build. The lookup only compares
// addresses and does not touch the key.
KeyId TSoftKeyTree::IdOf(const TKvzSpeedButton* key) const {
  const auto found = KeyIds.find(key);
  return found == KeyIds.end() ? NoKey : found->second;
}

PageId TSoftKeyTree::IdOf(const TKvzButtonBar* page) const {
  const auto found = PageIds.find(page);
  return found == PageIds.end() ? NoPage : found->second;
}

// The page's QFont is copied and changed only in family and pixel size, so its other properties
// survive, while the title key and the keys take the TFont. The pages are laid out again only
// after every key has its new font, so no page is arranged with a mix of old and new sizes.
void TSoftKeyTree::SetFontSize(int size) {
  const TFont font = SoftKeyFont(size);
  for (TKvzButtonBar* page : Pages) {
    QFont own = page->font();
    own.setFamily(QString::fromStdString(font.Name));
    own.setPixelSize(size);
    page->setFont(own);
    page->TopButton->SetFont(font);
  }
  for (TKvzSpeedButton* key : Keys) key->SetFont(font);
  for (TKvzButtonBar* page : Pages) page->Relayout();
}

// Only the page is told. Keys and KeyIds keep their entries, so the ids of the other keys do not
// shift.
void TSoftKeyTree::RemoveLastButton(PageId page) { Page(page)->RemoveLastButton(); }

std::string TSoftKeyTree::Caption(KeyId key) const { return Key(key)->Caption(); }
void TSoftKeyTree::SetCaption(KeyId key, const std::string& value) { Key(key)->SetCaption(value); }
std::string TSoftKeyTree::SubCaption(KeyId key) const { return Key(key)->SubCaption(); }
void TSoftKeyTree::SetSubCaption(KeyId key, const std::string& value) { Key(key)->SetSubCaption(value); }
std::string TSoftKeyTree::ShortSubCaption(KeyId key) const { return Key(key)->ShortSubCaption(); }
void TSoftKeyTree::SetShortSubCaption(KeyId key, const std::string& value) { Key(key)->SetShortSubCaption(value); }
bool TSoftKeyTree::Checked(KeyId key) const { return Key(key)->Checked(); }
void TSoftKeyTree::SetChecked(KeyId key, bool value) { Key(key)->SetChecked(value); }
bool TSoftKeyTree::Enabled(KeyId key) const { return Key(key)->isEnabled(); }
void TSoftKeyTree::SetEnabled(KeyId key, bool value) { Key(key)->setEnabled(value); }
bool TSoftKeyTree::Selected(KeyId key) const { return Key(key)->Selected(); }
void TSoftKeyTree::SetSelected(KeyId key, bool value) { Key(key)->SetSelected(value); }
// Asks for the key's own hidden flag and not isVisible(), which would be false for every key on a
// page that is not on screen.
bool TSoftKeyTree::Visible(KeyId key) const { return !Key(key)->isHidden(); }
void TSoftKeyTree::SetVisible(KeyId key, bool value) { Key(key)->setVisible(value); }
int TSoftKeyTree::Tag(KeyId key) const { return Key(key)->Tag; }
void TSoftKeyTree::SetTag(KeyId key, int value) { Key(key)->Tag = value; }

PageId TSoftKeyTree::Link(KeyId key) const {
  TKvzButtonBar* link = Key(key)->Link();
  return link ? IdOf(link) : NoPage;
}

// NoPage has to become a null pointer before Page() is called, since Page() indexes the array
// without a check.
void TSoftKeyTree::SetLink(KeyId key, PageId page) { Key(key)->SetLink(page == NoPage ? nullptr : Page(page)); }

// A key that is not a TKvzEditButton reads as false here, and SetBigValue leaves it unchanged, so
// callers need not check the kind first.
bool TSoftKeyTree::BigValue(KeyId key) const {
  const auto* edit = dynamic_cast<const TKvzEditButton*>(Key(key));
  return edit && edit->BigValue;
}

void TSoftKeyTree::SetBigValue(KeyId key, bool value) {
  if (auto* edit = dynamic_cast<TKvzEditButton*>(Key(key))) edit->BigValue = value;
}

void TSoftKeyTree::Execute(KeyId key) { Key(key)->Execute(); }
void TSoftKeyTree::Click(KeyId key) { Key(key)->Click(); }

// A page has no caption of its own here: both its captions are those of its title key, TopButton.
std::string TSoftKeyTree::PageCaption(PageId page) const { return Page(page)->TopButton->Caption(); }
void TSoftKeyTree::SetPageCaption(PageId page, const std::string& value) { Page(page)->TopButton->SetCaption(value); }
std::string TSoftKeyTree::PageSubCaption(PageId page) const { return Page(page)->TopButton->SubCaption(); }
void TSoftKeyTree::SetPageSubCaption(PageId page, const std::string& value) {
  Page(page)->TopButton->SetSubCaption(value);
}
// Edits are cancelled only when the program holds a page change, a page is being raised, and a
// different one is on screen. Raising the page already shown, or a change made by the operator,
// leaves an open editor to its usual ending.
void TSoftKeyTree::SetTopmost(PageId page, bool value) {
  // Cancelled before the new page takes the keyboard: that move would end the editor as
  // the operator's click elsewhere does, applying its text.
  if (const PageId shown = TopmostPage(); ProgramPageChanges > 0 && value && shown != NoPage && shown != page)
    Page(shown)->CancelEdits();
  Page(page)->SetTopmost(value);
}
// Counts nested holds, so each positive delta needs a matching negative one. Going 0 to 1 runs
// OnProgramTakesOver, 1 to 2 does not, and after a return to 0 the next hold runs it again. The
// count is raised before the callback, so a SetTopmost made from inside it already cancels edits.
void TSoftKeyTree::ProgramChangesPages(int delta) {
  const bool first = ProgramPageChanges == 0 && delta > 0;
  ProgramPageChanges += delta;
  if (first && OnProgramTakesOver) OnProgramTakesOver();
}

KeyId TSoftKeyTree::EditedKey() const {
  // An editor opens on the page on screen and ends when the page goes.
  const PageId shown = TopmostPage();
  if (shown == NoPage) return NoKey;
  const TKvzButtonBar* page = Page(shown);
  // Keys that take no input fail the cast, and an editor that has ended but is still attached does
  // not count. The first key with a live editor is the answer.
  for (int i = 0; i < page->GetButtonCount(); ++i) {
    const auto* key = dynamic_cast<const TKvzCustomEdit*>(page->GetButton(i));
    if (key && key->Editor() && !key->Editor()->Ended()) return IdOf(key);
  }
  return NoKey;
}

void TSoftKeyTree::Return(PageId page) { Page(page)->Return(); }
void TSoftKeyTree::GoHome(PageId page) { Page(page)->GoHome(); }
int TSoftKeyTree::GetButtonCount(PageId page) const { return Page(page)->GetButtonCount(); }

KeyId TSoftKeyTree::GetButton(PageId page, int index) const {
  const TKvzSpeedButton* key = Page(page)->GetButton(index);
  return key ? IdOf(key) : NoKey;
}

KeyId TSoftKeyTree::GetButtonByTag(PageId page, int tag) const {
  const TKvzSpeedButton* key = Page(page)->GetButtonByTag(tag);
  return key ? IdOf(key) : NoKey;
}

// The pages themselves are asked each time, so there is no stored copy to keep in step. If none is
// topmost, as after construction, the result is NoPage.
PageId TSoftKeyTree::TopmostPage() const {
  for (int p = 0; p < PageCount; ++p) {
    if (Pages[static_cast<std::size_t>(p)]->Topmost()) return static_cast<PageId>(p);
  }
  return NoPage;
}

bool TSoftKeyTree::MenuItemEnabled(MenuItemId item) const { return ItemEnabled[static_cast<std::size_t>(item)]; }
void TSoftKeyTree::SetMenuItemEnabled(MenuItemId item, bool value) {
  ItemEnabled[static_cast<std::size_t>(item)] = value;
}
bool TSoftKeyTree::MenuItemChecked(MenuItemId item) const { return ItemChecked[static_cast<std::size_t>(item)]; }
void TSoftKeyTree::SetMenuItemChecked(MenuItemId item, bool value) {
  ItemChecked[static_cast<std::size_t>(item)] = value;
}

PageId TSoftKeyTree::TitleLink(PageId page) const {
  TKvzButtonBar* link = Page(page)->TopButton->Link();
  return link ? IdOf(link) : NoPage;
}

// Replaces the parent link set from the table at construction; NoPage removes it, and TitleLink
// then returns NoPage too.
void TSoftKeyTree::SetTitleLink(PageId page, PageId parent) {
  Page(page)->TopButton->SetLink(parent == NoPage ? nullptr : Page(parent));
}
