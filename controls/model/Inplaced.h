#pragma once
// What the in-place editors share across the program.

// The editors parse and show engineering prefixes with Latin letters when set, Cyrillic
// ones otherwise. The program entry copies the language module's choice into it once,
// right after that module is created.
extern bool InplacedUsedEnglish;
