/*
 * Builds row descriptors and node paths in one expression each, so that a family's table reads as
 * a list of its rows. Under and Join take their path by value and return the longer one, so one
 * prefix can begin many paths. Put, Get and Method fix the member kind and what goes with it: one
 * argument, a reply, or neither. Call leaves kind, arguments and reply to the caller.
 */
#pragma once
// Shorthands shared by the handler families' tables.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "bridge/ScpiDescriptor.h"

namespace rows {

inline ScpiRowDescriptor Call(int row, std::vector<ScpiStep> path, std::string member, TMemberKind kind,
                             std::vector<ScpiArgument> args = {}, ScpiReply reply = ScpiReply::None) {
  return {row, std::move(path), std::move(member), kind, std::move(args), reply};
}
inline ScpiRowDescriptor Put(int row, std::vector<ScpiStep> path, std::string member, ScpiArgument arg) {
  return {row, std::move(path), std::move(member), TMemberKind::Put, {std::move(arg)}, ScpiReply::None};
}
inline ScpiRowDescriptor Get(int row, std::vector<ScpiStep> path, std::string member, ScpiReply reply) {
  return {row, std::move(path), std::move(member), TMemberKind::Get, {}, reply};
}
inline ScpiRowDescriptor Method(int row, std::vector<ScpiStep> path, std::string member) {
  return {row, std::move(path), std::move(member), TMemberKind::Method, {}, ScpiReply::None};
}
// A path with one more step.
inline std::vector<ScpiStep> Under(std::vector<ScpiStep> path, ScpiStep step) {
  path.push_back(std::move(step));
  return path;
}
// A path with several more steps.
inline std::vector<ScpiStep> Join(std::vector<ScpiStep> head, std::initializer_list<ScpiStep> tail) {
  head.insert(head.end(), tail);
  return head;
}

}  // namespace rows
