#pragma once
// Text splitting that the table grid's model, painting and interaction share: titles split
// at their levels and lines, clipboard text at its tabs.

#include <string>
#include <vector>

// The parts of `s` between the separators, empty ones kept; one part when there is none.
std::vector<std::string> SplitAt(const std::string& s, char sep);
