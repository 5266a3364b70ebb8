#pragma once
// How an X server repeats a key kept down, as the toolkit passes it on: the first repeat
// 660 ms after the press, then one every 40 ms (the server's defaults), each a release and
// a press with one stamp. The toolkit flags a pair as a repeat only when it finds the
// press already queued as it reads the release; on a loaded machine it often does not (a
// bare window got 8 of 33 pairs unflagged): here every `unflaggedEvery`-th pair comes
// unflagged, none when 0 and all when 1.

#include <cstdint>
#include <vector>

struct TXRepeat {
  std::int64_t At;  // the stamp of both halves
  bool Flagged;
};

inline std::vector<TXRepeat> XRepeats(std::int64_t pressed, std::int64_t released, int unflaggedEvery = 4) {
  std::vector<TXRepeat> repeats;
  int n = 0;
  for (std::int64_t at = pressed + 660; at < released; at += 40, ++n)
    repeats.push_back({at, unflaggedEvery == 0 || n % unflaggedEvery != unflaggedEvery - 1});
  return repeats;
}
