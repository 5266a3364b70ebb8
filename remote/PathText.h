#pragma once
// Path calls of the automation server as one line of text, read and written the same way
// by the in-process shell and the command-line client:
//   SENSe(1).FREQuency.STARt ?          a query
//   SENSe(1).FREQuency.STARt = 1e6      a put
//   ABORt()                             a method
//   SENSe(1).CORRection.COEFficient.DATA("ER",1,1) = [0.5,0,1,0]
// Numbers in the C locale (integers that fit 32 bits are I4, the rest doubles), texts in
// double quotes with \" and \\, arrays in brackets (all numbers: an array of doubles, else
// of values). Qt-free.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "remote/Variant.h"

enum class TMemberKind : std::uint8_t { Get, Put, Method };

struct TPathStep {
  std::string Name;
  std::vector<Variant> Args;
};

// Steps from the root (getters and their arguments), then one member with its kind and
// arguments (a put's value last).
struct TPathCall {
  std::vector<TPathStep> Steps;
  std::string Member;
  TMemberKind Kind = TMemberKind::Get;
  std::vector<Variant> Args;
};

// Reads one path call; false with `error` saying where the text is wrong.
bool ParsePathCall(std::string_view text, TPathCall& call, std::string& error);
// The call written back in the same form.
std::string FormatPathCall(const TPathCall& call);

// A value in the path form: doubles by FormatShortest (they read back bit for bit),
// integers in decimal, booleans 1 or 0, texts quoted, arrays in brackets, empty as "".
std::string FormatPathValue(const Variant& value);
// Reads one value in the path form (the whole text).
bool ParsePathValue(std::string_view text, Variant& value);

// The reply of a put or a method that succeeded: "ok", or with a note from the member
// (what a saved file lacks) "ok "note"".
std::string FormatPathDone(const std::string& note);

// "error 0xHHHHHHHH "message" [interface]".
std::string FormatPathError(std::uint32_t status, const std::string& message,
                            const std::string& interfaceName);
