// Material name mapping: swaps recorded per first name, chains collapsed, repeats and
// no-op pairs ignored, the switch, and the list the API hands out.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "capture_sink.h"
#include "render_api_test_support.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_material_mapping.h"
#include "render_api/tvkRT_opt.h"
#include "runtime/tvk_memory.h"

namespace
{

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Notes of the mapping are verbose; tests want to see them.
class Verbose
{
  public:
    // The current level is read in the initialiser, before the body sets 1, so the destructor can
    // put it back even when a failed ASSERT leaves the test early.
    Verbose() : previous_(tvk_verbosity_get()) { tvk_verbosity_set(1); }
    ~Verbose() { tvk_verbosity_set(previous_); }

  private:
    int previous_;
};

} // namespace

TEST(MaterialMapping, SwapSequences)
{
    struct Case {
        const char* name;
        Pairs added;
        tvkRT_material_map expected;
    };
    // Collapsing works on the recorded target: A to B followed by B to C leaves the single entry A
    // to C, with no entry for B. Swapping back is the exception, since collapsing would give A
    // onto itself; the map then holds only B to A.
    const Case cases[] = {
        {"one swap", {{"A", "B"}}, {{"A", "B"}}},
        {"chain keeps the first name", {{"A", "B"}, {"B", "C"}}, {{"A", "C"}}},
        {"longer chain", {{"A", "B"}, {"B", "C"}, {"C", "D"}}, {{"A", "D"}}},
        {"swapping back records the way back", {{"A", "B"}, {"B", "A"}}, {{"B", "A"}}},
        {"same pair twice", {{"A", "B"}, {"A", "B"}}, {{"A", "B"}}},
        {"a name onto itself", {{"A", "A"}}, {}},
        {"second swap of a first name", {{"A", "B"}, {"A", "C"}}, {{"A", "C"}}},
        {"two slots", {{"A", "B"}, {"X", "Y"}}, {{"A", "B"}, {"X", "Y"}}},
    };
    for (const Case& c : cases) {
        // Each case needs an empty mapping of its own, because earlier entries change how a later
        // pair is recorded.
        tvkRT_material_mapping mapping;
        for (const auto& [source, target] : c.added)
            mapping.add(source, target);
        EXPECT_EQ(mapping.map(), c.expected) << c.name;
    }
}

TEST(MaterialMapping, NotesEachRecordedPairOnce)
{
    CaptureSink sink;
    Verbose verbose;
    tvkRT_material_mapping mapping;
    mapping.add("Paint", "Chrome");
    mapping.add("Paint", "Chrome");
    // Chrome is already the target of Paint, so the note names the collapsed pair, Paint to Gold,
    // and not the pair passed in.
    mapping.add("Chrome", "Gold");
    const std::string notes = sink.texts("vnote");
    EXPECT_EQ(count_of(notes, "Add mapping \"Paint\" -> \"Chrome\"\n"), 1u);
    EXPECT_EQ(count_of(notes, "Add mapping \"Paint\" -> \"Gold\"\n"), 1u);
}

TEST(MaterialMapping, SwitchedOffNothingIsRecordedOrNoted)
{
    CaptureSink sink;
    Verbose verbose;
    tvkRT_material_mapping mapping;
    mapping.set_enabled(false);
    mapping.add("A", "B");
    // The bulk call obeys the switch too. Pairs offered while it is off are dropped, not kept for
    // later: C to D is still absent once the mapping is on again.
    mapping.add_pairs({"C", "D"});
    EXPECT_TRUE(mapping.map().empty());
    EXPECT_EQ(sink.texts("vnote"), "");

    mapping.set_enabled(true);
    mapping.add("A", "B");
    EXPECT_EQ(mapping.map(), (tvkRT_material_map{{"A", "B"}}));
}

TEST(MaterialMapping, PreviousTargetOfTheLastSource)
{
    tvkRT_material_mapping mapping;
    mapping.add("A", "B");
    EXPECT_EQ(mapping.previous_target(), "");
    // Replacing the target of A makes B the previous one. The new source X then resets the answer
    // to empty, so it describes the latest add and not the latest replacement.
    mapping.add("A", "C");
    EXPECT_EQ(mapping.previous_target(), "B");
    mapping.add("X", "Y");
    EXPECT_EQ(mapping.previous_target(), "");
}

TEST(MaterialMapping, StoredPairsReplaceAndList)
{
    tvkRT_material_mapping mapping;
    // The flat list is read two names at a time, as source and target, with the same collapsing as
    // single adds. The fifth name has no partner and is ignored.
    mapping.add_pairs({"A", "B", "B", "C", "odd"});
    EXPECT_EQ(mapping.map(), (tvkRT_material_map{{"A", "C"}}));
    // Replacing discards the A to C entry instead of merging with it.
    mapping.replace({{"K", "L"}, {"M", "N"}});
    EXPECT_EQ(mapping.pairs(), (std::vector<std::string>{"K", "L", "M", "N"}));
    mapping.clear();
    EXPECT_TRUE(mapping.pairs().empty());
}

TEST(MaterialMapping, ApiListsTheOptionsPairsAsCopies)
{
    CaptureSink sink;
    tvkRT_local_api api;
    tvkRT_name_list none = api.material_mapping_list();
    // Before init there are no options to read, and the answer is a null array with count 0.
    EXPECT_EQ(none.names, nullptr);
    EXPECT_EQ(none.count, 0);

    tvkRT_init_parm parm;
    parm.fallback_home = ".";
    ASSERT_EQ(api.init(&parm), 0);
    ASSERT_EQ(api.load_scene(VISTREL_TEST_DATA "/box.bip"), 0);
    api.options()->material_mapping = {"Paint", "Chrome", "Glass", "Frosted"};
    tvkRT_name_list list = api.material_mapping_list();
    // The count is of names, not pairs: two pairs give 4. It is asserted because the indexing
    // below relies on it.
    ASSERT_EQ(list.count, 4);
    EXPECT_STREQ(list.names[0], "Paint");
    EXPECT_STREQ(list.names[3], "Frosted");
    EXPECT_NE(list.names[0], api.options()->material_mapping[0].c_str());
    // The caller owns both the strings and the array. The strings go first, as they are reached
    // through the array.
    for (int i = 0; i < list.count; ++i)
        tvk_free(list.names[i]);
    tvk_free(list.names);
    api.exit();
}
