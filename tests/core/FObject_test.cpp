/*
 * Exercises the ownership tree of TFObject and TFContainer: test objects write their registration,
 * removal and destruction to a log, which is compared with the exact expected sequence.
 * CreateFObject constructs a child and then registers it with its owning container, whereas
 * MakeOwned returns a handle that frees the object when it goes out of scope. Freeing a container
 * frees its children, last first. Because the destructors write to the log, it has to outlive the
 * objects.
 */
#include "core/FObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TLog = std::vector<std::string>;

// A model object that logs its registration and destruction under its name.
class TLeaf : public TFObject {
 public:
  TLeaf(TObject* owner, std::string name, TLog& log) : TFObject(owner), Name(std::move(name)), Log(log) {}
  void Init() override {}
  std::string Name;

 protected:
  // Protected, so neither a plain delete from outside nor a local variable compiles; objects are
  // freed through FreeFObject, a TOwned handle or their container.
  ~TLeaf() override { Log.push_back("free " + Name); }
  TLog& Log;
};

class TNode : public TFContainer {
 public:
  TNode(TObject* owner, std::string name, TLog& log) : TFContainer(owner), Name(std::move(name)), Log(log) {}
  void Init() override {}
  // The line is logged before the base class looks for the child, so calls that change nothing
  // show up in the log too.
  void Remove(TFObject* child) override {
    Log.push_back("remove " + NameOf(child) + " from " + Name);
    TFContainer::Remove(child);
  }
  std::string Children_() const {
    std::string names;
    for (TFObject* child : Children()) names += (names.empty() ? "" : " ") + NameOf(child);
    return names;
  }
  static std::string NameOf(TFObject* object) {
    // The cast finds the real type only while the object is complete; inside a base class
    // constructor or destructor the answer would be "?". Real names in the add and remove lines
    // thus also show that registering comes after construction and unlinking before destruction.
    if (auto* leaf = dynamic_cast<TLeaf*>(object)) return leaf->Name;
    if (auto* node = dynamic_cast<TNode*>(object)) return node->Name;
    return "?";
  }
  std::string Name;

 protected:
  ~TNode() override { Log.push_back("free " + Name); }
  void BeforeAdd(TFObject* child) override { Log.push_back("add " + NameOf(child) + " to " + Name); }
  TLog& Log;
};

// A container that builds two children in its own constructor.
class TBuilder : public TNode {
 public:
  // The TNode part is complete here, so children can register with it, while the builder itself
  // joins its owner only after this constructor returns.
  TBuilder(TObject* owner, TLog& log) : TNode(owner, "builder", log) {
    CreateFObject<TLeaf>(this, "inner1", log);
    CreateFObject<TLeaf>(this, "inner2", log);
  }
};

// An owner that is not a model object (a channel window, later).
class TWindow : public TObject {};

struct TOwnershipCase {
  const char* Name;
  // The handles are locals of Act, so what follows "end" in the log is freed as it returns, in
  // reverse order of declaration.
  std::function<void(TLog& log)> Act;
  TLog Expected;
};

TEST(OwnedObjects, OwnershipScenarios) {
  const TOwnershipCase cases[] = {
      {"direct deletion unlinks and keeps the order",
       [](TLog& log) {
         TOwned<TNode> root = MakeOwned<TNode>(nullptr, "root", log);
         CreateFObject<TLeaf>(root.get(), "a", log);
         auto* b = CreateFObject<TLeaf>(root.get(), "b", log);
         CreateFObject<TLeaf>(root.get(), "c", log);
         FreeFObject(b);
         log.push_back("children " + root->Children_());
         log.push_back("b at 1: " + TNode::NameOf(root->Child(1)));
         log.push_back("end");
       },
       {"add a to root", "add b to root", "add c to root", "remove b from root", "free b", "children a c",
        "b at 1: c", "end", "free c", "free a", "free root"}},
      {"foreign and repeated Remove change nothing",
       [](TLog& log) {
         TOwned<TNode> root = MakeOwned<TNode>(nullptr, "root", log);
         TOwned<TLeaf> stranger = MakeOwned<TLeaf>(nullptr, "x", log);
         auto* a = CreateFObject<TLeaf>(root.get(), "a", log);
         CreateFObject<TLeaf>(root.get(), "b", log);
         root->Remove(stranger.get());
         log.push_back("children " + root->Children_());
         root->Remove(a);
         root->Remove(a);
         log.push_back("children " + root->Children_());
         // Freeing a child that still has its container as Owner calls Remove, as for b in the
         // first case; clearing Owner keeps a third "remove a" out of the log.
         a->Owner = nullptr;  // no longer a child: its holder frees it
         FreeFObject(a);
         log.push_back("end");
       },
       {"add a to root", "add b to root", "remove x from root", "children a b", "remove a from root",
        "remove a from root", "children b", "free a", "end", "free x", "free b", "free root"}},
      {"a three-level tree is freed once, last child first",
       [](TLog& log) {
         TOwned<TNode> root = MakeOwned<TNode>(nullptr, "root", log);
         auto* n1 = CreateFObject<TNode>(root.get(), "n1", log);
         CreateFObject<TLeaf>(n1, "n1a", log);
         CreateFObject<TLeaf>(n1, "n1b", log);
         auto* n2 = CreateFObject<TNode>(root.get(), "n2", log);
         CreateFObject<TLeaf>(n2, "n2a", log);
         log.push_back("end");
       },
       {"add n1 to root", "add n1a to n1", "add n1b to n1", "add n2 to root", "add n2a to n2", "end", "free n2a",
        "free n2", "free n1b", "free n1a", "free n1", "free root"}},
      {"a non-container owner neither registers nor frees",
       [](TLog& log) {
         // Declared first so that it outlives the channel, which points to it as Owner.
         TWindow window;
         TOwned<TNode> channel = MakeOwned<TNode>(&window, "channel", log);
         CreateFObject<TLeaf>(channel.get(), "trace", log);
         log.push_back(channel->Owner == &window ? "owner kept" : "owner lost");
         log.push_back("end");
       },
       {"add trace to channel", "owner kept", "end", "free trace", "free channel"}},
      {"children built in the parent's constructor register first",
       [](TLog& log) {
         TOwned<TNode> root = MakeOwned<TNode>(nullptr, "root", log);
         auto* builder = CreateFObject<TBuilder>(root.get(), log);
         log.push_back("children " + builder->Children_());
         log.push_back("end");
       },
       {"add inner1 to builder", "add inner2 to builder", "add builder to root", "children inner1 inner2", "end",
        "free inner2", "free inner1", "free builder", "free root"}},
      {"Clear frees without calling Remove and leaves the list empty",
       [](TLog& log) {
         TOwned<TNode> root = MakeOwned<TNode>(nullptr, "root", log);
         root->Clear();
         CreateFObject<TLeaf>(root.get(), "a", log);
         CreateFObject<TLeaf>(root.get(), "b", log);
         // The children go last first with no remove lines, unlike a direct FreeFObject.
         root->Clear();
         log.push_back("count " + std::to_string(root->Count()));
         log.push_back("end");
       },
       {"add a to root", "add b to root", "free b", "free a", "count 0", "end", "free root"}},
  };
  for (const TOwnershipCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLog log;
    c.Act(log);
    EXPECT_EQ(log, c.Expected);
  }
}

// A child that frees its next sibling when it is itself freed.
class TSiblingKiller : public TLeaf {
 public:
  TSiblingKiller(TObject* owner, TLog& log, TFObject* victim) : TLeaf(owner, "killer", log), Victim(victim) {}

 protected:
  // This body runs before ~TLeaf writes its line, so "free victim" comes ahead of "free killer".
  ~TSiblingKiller() override { FreeFObject(Victim); }
  TFObject* Victim;
};

// Children are freed from the end, so killer goes first and takes victim out of the list, leaving
// only a. Clearing must cope with a list that shrinks by more than the child being freed, or
// victim would be freed twice.
TEST(OwnedObjects, ClearSurvivesAChildThatFreesASibling) {
  TLog log;
  {
    TOwned<TNode> root = MakeOwned<TNode>(nullptr, "root", log);
    auto* victim = CreateFObject<TLeaf>(root.get(), "victim", log);
    CreateFObject<TLeaf>(root.get(), "a", log);
    CreateFObject<TSiblingKiller>(root.get(), log, victim);
  }
  const TLog expected{"add victim to root", "add a to root", "add killer to root", "remove victim from root",
                      "free victim",        "free killer",   "free a",             "free root"};
  EXPECT_EQ(log, expected);
}

class TFailingBuilder : public TNode {
 public:
  TFailingBuilder(TObject* owner, TLog& log) : TNode(owner, "failing", log) {
    CreateFObject<TLeaf>(this, "orphan", log);
    // ~TNode still runs for the finished base part and logs "free failing"; the orphan follows
    // when the container base is destroyed. In an ordinary free the children go before their
    // parent.
    throw std::runtime_error("constructor failed");
  }
};

// A range that builds its first points once fully constructed, and may fail doing so.
class TRange : public TNode {
 public:
  TRange(TObject* owner, TLog& log, bool fail) : TNode(owner, "range", log), Fail(fail) {}

 protected:
  // Runs after the range has joined its owner, so a throw here must undo the registration as well:
  // the log then shows "free point", "remove range from root", "free range".
  void AfterConstruction() override {
    TNode::AfterConstruction();
    CreateFObject<TLeaf>(this, "point", Log);
    if (Fail) throw std::runtime_error("no points");
  }
  bool Fail;
};

TEST(OwnedObjects, FailedConstructionRegistersNothingAndLeaksNothing) {
  TLog log;
  TOwned<TNode> root = MakeOwned<TNode>(nullptr, "root", log);
  EXPECT_THROW(CreateFObject<TFailingBuilder>(root.get(), log), std::runtime_error);
  EXPECT_EQ(root->Count(), 0);
  EXPECT_THROW(CreateFObject<TRange>(root.get(), log, true), std::runtime_error);
  EXPECT_EQ(root->Count(), 0);
  // This range succeeds and stays in root, which is still alive at the comparison, so the expected
  // log ends without their free lines.
  auto* range = CreateFObject<TRange>(root.get(), log, false);
  ASSERT_EQ(root->Count(), 1);
  EXPECT_EQ(TNode::NameOf(static_cast<TFContainer*>(range)->Child(0)), "point");
  const TLog expected{"add orphan to failing", "free failing",      "free orphan",       "add range to root",
                      "add point to range",    "free point",        "remove range from root", "free range",
                      "add range to root",     "add point to range"};
  EXPECT_EQ(log, expected);
}

TEST(OwnedObjects, OwnedHandleFreesOnceAndMoves) {
  TLog log;
  {
    TOwned<TLeaf> first = MakeOwned<TLeaf>(nullptr, "markers", log);
    TOwned<TLeaf> second = std::move(first);
    EXPECT_FALSE(first);
    // Assigning frees the object held so far, hence "free markers" before "end"; the emptied first
    // handle frees nothing.
    second = MakeOwned<TLeaf>(nullptr, "other", log);
    log.push_back("end");
  }
  EXPECT_EQ(log, (TLog{"free markers", "end", "free other"}));
}

}  // namespace
