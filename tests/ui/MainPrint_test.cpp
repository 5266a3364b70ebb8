// The main window's print settings as key check states, the capture's print palette as the
// render sees it and its restore on every path, and the four destinations of a capture,
// all on the model with a recording frame.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "core/FileIO.h"
#include "display/model/DisplayProperties.h"
#include "platform/DesktopOpener.h"
#include "platform/base/FileUseClaim.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/FileUsingChild.h"
#include "tests/support/MainFixture.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/PrintServices.h"

namespace {

// The display settings a capture may change, and the channel windows' look.
struct TSeen {
  // The defaults only give a fresh TSeen fixed values, because Look overwrites each of these
  // fields from the live settings.
  bool InvertColor = false;
  TColor BkgndColor = 0;
  TColor GridColor = 0;
  int TraceWidth = 0;
  std::array<TColor, TDisplayProperties::TraceCount> TraceColor{};
  std::array<TColor, TDisplayProperties::TraceCount> MemColor{};
  // The four vectors get one entry per view in the order of Model->Views, so the same index means
  // the same window in all of them.
  std::vector<TColor> WindowColors;
  std::vector<bool> PrintModes;
  std::vector<int> OuterBorders;
  std::vector<std::array<bool, BadgeCount>> Badges;
  // The defaulted comparison takes in each field, so a field added here joins the restore checks
  // as soon as Look fills it.
  friend bool operator==(const TSeen&, const TSeen&) = default;
};

// Keeps just the width of each image, enough to tell that the 7 pixel wide image of the fixture's
// render arrived, and by which of the two ways.
class TFakePreviewer : public TPreviewerBase {
 public:
  void ShowPreview(const TScreenImage& image) override { Shown.push_back(image.Width); }
  void PrintNow(const TScreenImage& image) override { Printed.push_back(image.Width); }
  std::vector<int> Shown, Printed;
};

// Stands in for the desktop's viewer: it notes the path and the file's content at the moment of
// the call. With Fail set it throws before noting anything, so a failed opening leaves both lists
// as they were.
class TFakeOpener : public IDesktopOpener {
 public:
  void OpenFile(const std::string& path) override {
    if (Fail) throw std::runtime_error("no viewer for " + path);
    Opened.push_back(path);
    // Read during the call, because a later print writes the same path again. An unreadable file
    // is noted as an empty string, which keeps Opened and Handed the same length.
    Handed.push_back(ReadFileBytes(path).value_or(""));
    // Runs last, so whatever the hook starts finds this opening already noted.
    if (OnOpen) OnOpen();
  }
  std::vector<std::string> Opened;
  // The file's bytes as the viewer would first read them.
  std::vector<std::string> Handed;
  // Optional hook for a test that must act while the print that opened the file is still under
  // way.
  std::function<void()> OnOpen;
  bool Fail = false;
};

// Puts the fake soft keys and a render hook into the base fixture's frame. The hook is what makes
// the print palette visible to a test, since the palette is in place only while the capture runs.
class MainPrintTest : public MainModelTest {
 protected:
  void SetUp() override {
    MainModelTest::SetUp();
    // The print settings are read back from key check states, so without these keys the getters
    // would have nothing to report.
    Frame.SoftKeys = &Keys;
    // Layout 1 must give two channels: the palette test takes views 0 and 1 as the shown windows
    // and view 2 as one left out.
    Model->SetChannelLayout(1);
    ASSERT_EQ(Model->ChannelCount, 2);
    // Looks at the settings from inside the render, then returns a small image whose width of 7
    // the tests recognise at the destinations.
    Frame.OnRender = [this] {
      Seen.push_back(Look());
      return TScreenImage(7, 5, 0xFF405060u);
    };
  }

  // Copies the live values, so a result taken before a capture can be compared with one taken
  // during or after it.
  TSeen Look() const {
    TSeen s;
    const TDisplayProperties& d = *DisplayProperties;
    s.InvertColor = d.InvertColor;
    s.BkgndColor = d.BkgndColor;
    s.GridColor = d.GridColor;
    s.TraceWidth = d.TraceWidth;
    s.TraceColor = d.TraceColor;
    s.MemColor = d.MemColor;
    // Goes through all the views and not only the shown ones, so a capture that touched a window
    // outside the print would show up too.
    for (int i = 0; i < TMain::ViewCount; ++i) {
      const TView& view = *Model->Views[static_cast<std::size_t>(i)];
      s.WindowColors.push_back(view.Color);
      s.PrintModes.push_back(view.PrintMode);
      s.OuterBorders.push_back(view.OuterBorderWidth);
      std::array<bool, BadgeCount> badges{};
      for (int b = 0; b < BadgeCount; ++b) badges[static_cast<std::size_t>(b)] = view.Badges[static_cast<std::size_t>(b)].Visible;
      s.Badges.push_back(badges);
    }
    return s;
  }

  TFakeSoftKeys Keys;
  // Gets one entry per render. Tests that capture repeatedly clear it first, so a size of 1 means
  // exactly one render.
  std::vector<TSeen> Seen;
};

// Sets each text and reads it back in the short form. Longer words match by their beginning, such
// as "inverted" for INV and "bwx" for BW, while " INV" with its leading space reads as NORM. The
// steps share one model, so each starts from what the one before it left.
TEST_F(MainPrintTest, TheTextPairsMatchPrefixesInAnyCaseWithoutTrimming) {
  struct Step {
    const char* Text;
    const char* Invert;
  };
  // Starts from NORM, so the first step, "inverted", has to change the setting to pass.
  Model->SetPrintInverted(false);
  for (const Step& step : {Step{"inverted", "INV"}, Step{"Norm", "NORM"}, Step{" INV", "NORM"}, Step{"INV", "INV"},
                           Step{"", "INV"}, Step{"NORMAL", "NORM"}}) {
    Model->SetPrintInvertText(step.Text);
    EXPECT_EQ(Model->GetPrintInvertText(), step.Invert) << step.Text;
    EXPECT_EQ(Keys.Checked(KeyId::btPrintInverted), std::string(step.Invert) == "INV");
  }
  // Starts from BW, so "grayscale" has to move the check to another key. "RED" and " GRAY" name no
  // palette by their beginning and are expected to read COL, which is also what the step before
  // them left.
  Model->SetPrintColorText("bw");
  struct ColorStep {
    const char* Text;
    const char* Palette;
  };
  for (const ColorStep& step : {ColorStep{"grayscale", "GRAY"}, ColorStep{"bwx", "BW"}, ColorStep{"colour", "COL"},
                                ColorStep{"RED", "COL"}, ColorStep{" GRAY", "COL"}, ColorStep{"Gray", "GRAY"}}) {
    Model->SetPrintColorText(step.Text);
    EXPECT_EQ(Model->GetPrintColorText(), step.Palette) << step.Text;
    // Exactly one palette key stays checked.
    EXPECT_EQ(Keys.Checked(KeyId::btPrintColorColor) + Keys.Checked(KeyId::btPrintGrayScale) +
                  Keys.Checked(KeyId::btPrintBlackWhite),
              1);
  }
  for (bool on : {false, true}) {
    Model->SetPrintDateTime(on);
    EXPECT_EQ(Model->GetPrintDateTime(), on);
    EXPECT_EQ(Keys.Checked(KeyId::btPrintTime), on);
  }
  // Without soft keys nothing is checked.
  Frame.SoftKeys = nullptr;
  // With no palette key to find checked, the palette has no text at all. The invert text knows two
  // answers only, and a key that is not checked reads as NORM.
  EXPECT_EQ(Model->GetPrintColorText(), "");
  EXPECT_EQ(Model->GetPrintInvertText(), "NORM");
  EXPECT_FALSE(Model->GetPrintDateTime());
}

// Each case sets known colours, captures once and compares three moments: before, inside the
// render and after. The inside values must be those of the table, the after values those of
// before.
TEST_F(MainPrintTest, TheRenderSeesThePrintPaletteAndEverythingComesBackAfter) {
  TDisplayProperties& d = *DisplayProperties;
  struct Case {
    const char* What;
    TPrintPalette Palette;
    TColor Background;
    int Width;
    // Expected during the render.
    TColor Trace, Memory, Grid, Paper;
    // Black and white draws traces at least 2 wide: a width of 1 becomes 2, while 3 stays 3. The
    // other palettes keep the width as set.
    int SeenWidth;
    TColor Window;
  };
  const TColor white = RGBColor(255, 255, 255), black = 0;
  const TColor light = RGBColor(200, 200, 200);
  // The background decides the black and white pair: black keeps black paper with white lines,
  // while (200, 200, 200) turns to white paper with black lines. The grey values fit the mean of
  // the three parts: (200+100+0)/3 = 100 for the trace, (100+50+0)/3 = 50 for the memory and
  // (0+30+60)/3 = 30 for the paper.
  const Case cases[] = {
      {"BW on black", TPrintPalette::BlackWhite, black, 1, white, white, white, black, 2, white},
      {"BW on black, width 3", TPrintPalette::BlackWhite, black, 3, white, white, white, black, 3, white},
      {"BW on light", TPrintPalette::BlackWhite, light, 1, black, black, black, white, 2, white},
      {"Gray", TPrintPalette::Gray, RGBColor(0, 30, 60), 1, RGBColor(100, 100, 100), RGBColor(50, 50, 50),
       ColorToGray(TDisplayProperties::DefaultGridColor), RGBColor(30, 30, 30), 1, ColorToGray(TMain::FormColor)},
      {"Color", TPrintPalette::Color, RGBColor(0, 30, 60), 1, RGBColor(200, 100, 0), RGBColor(100, 50, 0),
       TDisplayProperties::DefaultGridColor, RGBColor(0, 30, 60), 1, TMain::FormColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Begins each case from the defaults, so no colour or width is carried over from the case
    // before.
    d.ResetToDefaults();
    d.SetBkgndColor(c.Background);
    d.SetTraceWidth(c.Width);
    d.SetTraceColor(0, RGBColor(200, 100, 0));
    d.SetMemColor(0, RGBColor(100, 50, 0));
    Model->SetPrintPalette(c.Palette);
    Model->SetPrintInverted(false);
    // A hidden simulation badge and a shown port-extension badge keep their own states.
    Model->Views[1]->Badges[pnSim].Visible = false;
    // The two badges differ on purpose: a restore that showed all badges would fail on the first,
    // one that left them hidden on the second.
    Model->Views[1]->Badges[pnPExt].Visible = true;
    // Must come after the last setting above and before the capture, or the settings of the test
    // itself would count as a difference.
    const TSeen before = Look();
    Seen.clear();
    Frame.PrintAreaPalettes.clear();

    const TScreenImage image = Model->CaptureScreenBitmap();
    EXPECT_EQ(image.Width, 7);
    ASSERT_EQ(Seen.size(), 1u);
    const TSeen& during = Seen[0];
    EXPECT_EQ(during.TraceColor[0], c.Trace);
    EXPECT_EQ(during.MemColor[0], c.Memory);
    EXPECT_EQ(during.GridColor, c.Grid);
    EXPECT_EQ(during.BkgndColor, c.Paper);
    EXPECT_EQ(during.TraceWidth, c.SeenWidth);
    // Trace 15 was never given a colour here, so this shows that black and white reaches traces
    // beyond the one the case set.
    if (c.Palette == TPrintPalette::BlackWhite) {
      EXPECT_EQ(during.TraceColor[15], c.Trace);
    }
    // The two shown windows in print capture, in the palette's colour; the others alone.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(during.WindowColors[static_cast<std::size_t>(i)], c.Window);
      EXPECT_TRUE(during.PrintModes[static_cast<std::size_t>(i)]);
      // The outer border goes in black and white and is 1 wide in the other two palettes.
      EXPECT_EQ(during.OuterBorders[static_cast<std::size_t>(i)], c.Palette == TPrintPalette::BlackWhite ? 0 : 1);
      for (bool shown : during.Badges[static_cast<std::size_t>(i)]) EXPECT_FALSE(shown);
    }
    // View 2 is outside the two-channel layout, so the capture must neither switch its print mode
    // on nor recolour it.
    EXPECT_FALSE(during.PrintModes[2]);
    EXPECT_EQ(during.WindowColors[2], before.WindowColors[2]);
    // Comparing with a list of one element also checks that the frame was given the palette once
    // and not twice.
    EXPECT_EQ(Frame.PrintAreaPalettes, std::vector<TPrintPalette>{c.Palette});
    EXPECT_TRUE(Look() == before);
  }
}

// The render's inversion is the exclusive or of key and screen. With both on they cancel, so the
// render sees false; with one of them on it sees true. The screen's own setting must be back
// afterwards in all four combinations.
TEST_F(MainPrintTest, APrintedImageIsInvertedAgainstTheScreen) {
  for (bool key : {false, true}) {
    for (bool screen : {false, true}) {
      DisplayProperties->SetInvertColor(screen);
      Model->SetPrintInverted(key);
      Seen.clear();
      (void)Model->CaptureScreenBitmap();
      ASSERT_EQ(Seen.size(), 1u);
      EXPECT_EQ(Seen[0].InvertColor, key != screen) << key << screen;
      EXPECT_EQ(DisplayProperties->InvertColor, screen);
    }
  }
}

TEST_F(MainPrintTest, AFailedRenderRestoresEverythingAndReachesTheCaller) {
  Model->SetPrintPalette(TPrintPalette::BlackWhite);
  // A colour picked for this test makes a restore to the defaults, instead of to the earlier
  // values, fail the comparison.
  DisplayProperties->SetTraceColor(3, RGBColor(1, 2, 3));
  const TSeen before = Look();
  const int endsBefore = Frame.PrintAreaEnds;
  // Looks first and throws after, so there is proof of the state the failure struck in.
  Frame.OnRender = [this]() -> TScreenImage {
    Seen.push_back(Look());
    throw std::runtime_error("render failed");
  };
  EXPECT_THROW((void)Model->CaptureScreenBitmap(), std::runtime_error);
  ASSERT_EQ(Seen.size(), 1u);
  // The print mode was on when the render threw, so the equality below means that something was
  // really undone.
  EXPECT_TRUE(Seen[0].PrintModes[0]);
  EXPECT_TRUE(Look() == before);
  // The print area must be ended once on the failing path as well, neither left open nor ended
  // twice.
  EXPECT_EQ(Frame.PrintAreaEnds, endsBefore + 1);
}

// Runs the destinations one after another on one model. The order matters for the stamps, which
// must still be empty after Word and then hold one entry for each of the two image prints.
TEST_F(MainPrintTest, DestinationsWordShellPreviewAndDirectPrint) {
  TFakePreviewer previewer;
  TFakeOpener opener;
  TAppContext::Instance().Attach<TPreviewerBase>(&previewer);
  TAppContext::Instance().Attach<IDesktopOpener>(&opener);

  // Word: its box, nothing captured.
  Model->PrintWithWord();
  ASSERT_EQ(Notifier.Boxes.size(), 1u);
  EXPECT_EQ(Notifier.Boxes[0].Text, "Word not installed");
  EXPECT_EQ(Notifier.Boxes[0].Icon, TMessageIcon::Error);
  EXPECT_TRUE(Frame.Stamps.empty());

  // The stamp flag follows the key.
  Model->SetPrintDateTime(false);
  Model->PrintScreenImage(true);
  Model->SetPrintDateTime(true);
  Model->PrintScreenImage(false);
  // The two calls differ in their argument, and one image of width 7 must reach each side: one
  // printed, one shown.
  EXPECT_EQ(previewer.Printed, std::vector<int>{7});
  EXPECT_EQ(previewer.Shown, std::vector<int>{7});
  EXPECT_EQ(Frame.Stamps, (std::vector<bool>{false, true}));

  // Shell print: exactly "$$temp.bmp" in the Image folder, then half a second of pumping.
  const std::int64_t before = Clock.NowNs();
  Model->PrintWithShell();
  const std::string expected = Dir.Path("data") + "/Image/$$temp.bmp";
  EXPECT_EQ(opener.Opened, std::vector<std::string>{expected});
  EXPECT_TRUE(std::filesystem::exists(expected));
  // The clock counts nanoseconds, so half a second is 500 times 1,000,000.
  EXPECT_GE(Clock.NowNs() - before, 500 * 1000000LL);
  opener.Fail = true;
  // A viewer that cannot be started is not swallowed: the opener's exception comes out of the
  // print call.
  EXPECT_THROW(Model->PrintWithShell(), std::runtime_error);
}

// Two instances sharing the data folder print to the shell at once. The one that comes
// second waits, the loop running, until the other's use of "$$temp.bmp" has ended, then
// writes and hands on its own; one whose use never ends fails the print and keeps its file.
TEST_F(MainPrintTest, AShellPrintTakesTurnsWithAnotherInstanceUsingThePrintImage) {
  TFakeOpener opener;
  TAppContext::Instance().Attach<IDesktopOpener>(&opener);
  const std::string folder = Dir.Path("data") + "/Image";
  const std::string path = folder + "/$$temp.bmp";
  // The folder has to be there before the child can place and hold its image in it.
  ASSERT_TRUE(MakeFolder(folder, true));
  {
    TFileUsingChild other(path, "the other instance's image");
    ASSERT_TRUE(other.Holding());
    // A second try of the claim follows a refused first one: the other's use ends there.
    int tries = 0;
    // The fault hook serves as a probe here: it returns 0, which injects no error, and uses the
    // lock step to time the child's release.
    auto faults = std::make_unique<TFileFaults>();
    faults->Inject = [&](TFileStep step, const std::string& at) {
      // The count goes up only for lock steps on the image folder, because the earlier conditions
      // cut the expression short. Try 1 meets the child still holding; at try 2 the child lets go
      // just before the lock is taken.
      if (step == TFileStep::Lock && at == folder && ++tries == 2) other.Release();
      return 0;
    };
    TAppContext::Instance().Install(std::move(faults));
    Model->PrintWithShell();
    EXPECT_TRUE(other.Release()) << "the other instance's image was replaced while in use";
    EXPECT_EQ(tries, 2);
    ASSERT_EQ(opener.Handed.size(), 1u);
    // A bitmap file starts with the letters BM, so the viewer got the print and not the child's
    // text.
    EXPECT_EQ(opener.Handed[0].substr(0, 2), "BM");
    // Nothing may write the file between the handing over and the end of the print, so the bytes
    // read then and now agree.
    EXPECT_EQ(opener.Handed[0], ReadBytes(path));
  }
  // Replaces the hook above, whose lambda refers to the child and the counter of the block that
  // has just ended. The next print would otherwise call into objects that are gone.
  TAppContext::Instance().Install(std::make_unique<TFileFaults>());

  TFileUsingChild stuck(path, "never let go");
  ASSERT_TRUE(stuck.Holding());
  const std::int64_t before = Clock.NowNs();
  // Caught by hand and not with a macro, because the error's code and path are checked too.
  // Returning normally counts as a failure.
  try {
    Model->PrintWithShell();
    ADD_FAILURE() << "printed over a file in use";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.ErrorCode, EBUSY);
    // The error names the image itself, although the lock tries counted above were made on the
    // folder.
    EXPECT_EQ(e.Path, path);
  }
  // The print may give up only after the full wait. The LL factor makes the product 64 bits wide;
  // in a 32-bit int it would overflow above 2147 ms.
  EXPECT_GE(Clock.NowNs() - before, FileUseWaitMs * 1000000LL);
  // The one opening is that of the first print, so the refused print never reached the viewer.
  EXPECT_EQ(opener.Opened.size(), 1u);
  EXPECT_TRUE(stuck.Release());
}

// A print started from inside another's half second (a second press of the key) goes on:
// the claims of one instance share its lock instead of waiting on each other.
TEST_F(MainPrintTest, AShellPrintInsideAnotherOfTheSameInstanceGoesOn) {
  TFakeOpener opener;
  TAppContext::Instance().Attach<IDesktopOpener>(&opener);
  bool nested = false;
  opener.OnOpen = [&] {
    // The exchange returns the old value: false at the first opening, which posts the second
    // print, and true at the second, which stops. Without it each opening would post another
    // print.
    if (std::exchange(nested, true)) return;
    // Posted and not called directly, so the second print starts from the loop that the first one
    // pumps during its half second.
    Loop.post([&] { Model->PrintWithShell(); });
  };
  const std::int64_t before = Clock.NowNs();
  Model->PrintWithShell();
  EXPECT_EQ(opener.Opened.size(), 2u);
  // Had the second print waited for the first one's claim, the full wait would have passed, so
  // staying below it shows that the claim was shared.
  EXPECT_LT(Clock.NowNs() - before, FileUseWaitMs * 1000000LL);
  // Both claims are gone with their prints: another instance takes the image at once.
  TFileUsingChild other(Dir.Path("data") + "/Image/$$temp.bmp", "next");
  EXPECT_TRUE(other.Holding());
}

// Clicks go through the real bindings, and the results are read from the keys, the model and the
// previewer. This covers the way from a key to its effect, where the tests above call the model
// directly.
TEST_F(MainPrintTest, TheKeyHandlersActOnTheKeysAndTheModel) {
  TFakePreviewer previewer;
  TAppContext::Instance().Attach<TPreviewerBase>(&previewer);
  const TKeyBindings bindings = MakeKeyBindings();
  KeyContext context(*Model, Keys, TServiceMode::Full);
  context.Bindings = &bindings;
  Model->SetPrintInverted(true);
  bindings.Click(context, KeyId::btPrintInverted);
  EXPECT_EQ(Model->GetPrintInvertText(), "NORM");
  bindings.Click(context, KeyId::btPrintInverted);
  EXPECT_EQ(Model->GetPrintInvertText(), "INV");
  // Read and not assumed, since the test only needs the click to flip whatever state the key
  // starts in.
  const bool stamp = Keys.Checked(KeyId::btPrintTime);
  bindings.Click(context, KeyId::btPrintTime);
  EXPECT_EQ(Keys.Checked(KeyId::btPrintTime), !stamp);
  for (const auto& [key, text] : {std::pair{KeyId::btPrintGrayScale, "GRAY"}, std::pair{KeyId::btPrintColorColor, "COL"},
                                  std::pair{KeyId::btPrintBlackWhite, "BW"}}) {
    // Set again in each round, because a palette key leaves its page for the print page and the
    // next round must start on the palette page.
    Keys.Topmost = PageId::bbPrintColor;
    bindings.Click(context, key);
    EXPECT_EQ(Model->GetPrintColorText(), text);
    EXPECT_EQ(Keys.Topmost, PageId::bbPrint);
  }
  bindings.Click(context, KeyId::btPrintWithEmbedded);
  // This key goes to the preview; the empty printed list below rules out a direct print.
  EXPECT_EQ(previewer.Shown.size(), 1u);
  EXPECT_TRUE(previewer.Printed.empty());
  bindings.Click(context, KeyId::btPrintWithWord);
  EXPECT_EQ(Notifier.Boxes.back().Text, "Word not installed");
}

}  // namespace
