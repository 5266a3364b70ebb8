#pragma once
// Calls of the automation tree in the path text form, straight through the dispatcher, as
// the member suites make them: the reply as the shell prints it, or the reply itself where
// a value must go in that the text cannot carry (NaN, arrays with their lower bound).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/Call.h"
#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "remote/PathText.h"
#include "remote/Variant.h"

// A text (a file name) in the path form's quotes, written apart from the product's own
// formatter so that a fault in its quoting shows.
inline std::string Quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The reply as the shell prints it.
inline std::string Ask(const std::string& text) { return RunPathText(TDispatcher(), text); }

// The call of a path text; a text that does not parse fails the test.
inline TPathCall Parse(const std::string& text) {
  TPathCall call;
  std::string error;
  EXPECT_TRUE(ParsePathCall(text, call, error)) << text << ": " << error;
  return call;
}

// The reply of a call whose last argument, where `value` is given, is replaced by it.
inline TAutomationReply Call(const std::string& text, const Variant* value = nullptr) {
  TPathCall call = Parse(text);
  if (value) call.Args.back() = *value;
  return TDispatcher().Call(call);
}

// The reply of the put "text = value".
inline TAutomationReply CallWith(const std::string& text, const Variant& value) { return Call(text + " = 0", &value); }

// The value of a query that must succeed.
inline Variant Value(const std::string& text) {
  const TAutomationReply reply = Call(text);
  EXPECT_EQ(reply.Status, 0u) << text << ": " << reply.Message;
  return reply.Value;
}

// A query's array, checked to be doubles from index 0.
inline std::vector<double> Doubles(const std::string& text) {
  const Variant v = Value(text);
  EXPECT_EQ(v.kind(), Variant::Kind::DoubleArray) << text;
  EXPECT_EQ(v.LowerBound, 0) << text;
  return v.kind() == Variant::Kind::DoubleArray ? v.asDoubles() : std::vector<double>{};
}
