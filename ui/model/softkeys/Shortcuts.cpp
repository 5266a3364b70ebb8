/*
 * Decides from the remote state, the key code and the held modifiers whether a key press is
 * swallowed and what it triggers. The remote lock is tested first, then the need for exactly Alt,
 * then the F keys and last the letters, so the lock wins over the shortcuts. Nothing is kept
 * between calls.
 */
#include "ui/model/softkeys/Shortcuts.h"

#include <array>

namespace {

// The Russian layout's letters on the latin keys A..Z (ЙЦУКЕН), by the latin letter.
constexpr std::array<char32_t, 26> RussianOnLatin = {
    U'Ф', U'И', U'С', U'В', U'У', U'А', U'П', U'Р', U'Ш', U'О', U'Л', U'Д', U'Ь',
    U'Т', U'Щ', U'З', U'Й', U'К', U'Ы', U'Е', U'Г', U'М', U'Ц', U'Ч', U'Н', U'Я'};

// The pages of Alt+A .. Alt+M.
constexpr std::array<PageId, 13> LetterPages = {
    PageId::bbActiveChanTrace, PageId::bbStimulus, PageId::bbMeas,     PageId::bbFormat, PageId::bbScale,
    PageId::bbAverage,         PageId::bbDisplay,  PageId::bbCalibration, PageId::bbState, PageId::bbMarkers,
    PageId::bbAnalysis,        PageId::bbSystem,   PageId::bbPreset};

}  // namespace

char ShortcutLetter(int key) {
  if (key >= 'A' && key <= 'Z') return static_cast<char>(key);
  if (key >= 'a' && key <= 'z') return static_cast<char>(key - 'a' + 'A');
  for (std::size_t i = 0; i < RussianOnLatin.size(); ++i) {
    // For example ф (0x444) is Ф (0x424) + 0x20 at index 0, so it gives 'A'.
    const auto upper = static_cast<int>(RussianOnLatin[i]);
    // The lower-case Cyrillic letters are 0x20 above the upper-case ones, Ё aside.
    if (key == upper || key == upper + 0x20) return static_cast<char>('A' + i);
  }
  return 0;
}

TShortcutDecision DecideShortcut(std::uint8_t remoteState, int key, TShortcutModifiers modifiers) {
  TShortcutDecision decision;
  if (remoteState >= 2) {
    decision.Swallowed = true;
    return decision;
  }
  const bool exactlyAlt = modifiers.ExactlyAlt();
  // F1 + 1 is F2: in state 1 Alt+F2 falls through to the F-key branch and presses position 1.
  if (remoteState == 1 && !(exactlyAlt && key == ShortcutKeyF1 + 1)) {
    decision.Swallowed = true;
    return decision;
  }
  if (!exactlyAlt) return decision;
  if (key >= ShortcutKeyF1 && key <= ShortcutKeyF12) {
    decision.Swallowed = true;
    decision.Action = TShortcutAction::PressSoftKeyAt;
    decision.Position = key - ShortcutKeyF1;
    return decision;
  }
  const char letter = ShortcutLetter(key);
  // The table's size sets the last letter; N..Z, and the 0 of a key that is no letter, fail here
  // and are passed on unswallowed.
  if (letter >= 'A' && letter < 'A' + static_cast<int>(LetterPages.size())) {
    decision.Swallowed = true;
    decision.Action = TShortcutAction::ShowPage;
    decision.Page = LetterPages[static_cast<std::size_t>(letter - 'A')];
  }
  return decision;
}
