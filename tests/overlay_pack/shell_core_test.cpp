// The pack shell's portable pieces: the pill gate, the command queue, the version label,
// the drag rule and the character menu's lines.
#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "overlay_pack/character_menu_items.hpp"
#include "overlay_pack/command_queue.hpp"
#include "overlay_pack/pack_version.hpp"
#include "overlay_pack/pill_gate.hpp"
#include "overlay_pack/shell_constants.hpp"
#include "scratch_folder.hpp"

namespace vessik::pack {
namespace {

TEST(PillGate, AnswersTheFirstTimeAndThenOnlyOnAChange) {
    struct Step {
        bool present;
        PillAction expected;
    };
    const std::vector<std::vector<Step>> sequences{
        {{false, PillAction::hide}, {false, PillAction::none}, {true, PillAction::show},
         {true, PillAction::none}, {true, PillAction::none}, {false, PillAction::hide}},
        {{true, PillAction::show}, {false, PillAction::hide}, {true, PillAction::show}},
    };
    for (std::size_t s = 0; s < sequences.size(); ++s) {
        PillGate gate;
        EXPECT_FALSE(gate.shown().has_value());
        for (std::size_t i = 0; i < sequences[s].size(); ++i) {
            const Step step = sequences[s][i];
            EXPECT_EQ(gate.tick(step.present), step.expected) << "sequence " << s << " step " << i;
            EXPECT_EQ(gate.shown(), step.present);
        }
    }
}

TEST(CommandQueue, DrainRunsEverythingInOrderAndGoesOnAfterAFailure) {
    CommandQueue queue;
    std::vector<int> ran;
    std::vector<std::string> failures;
    queue.push([&] { ran.push_back(1); });
    queue.push([&] { throw std::runtime_error("boom"); });
    queue.push([&] {
        ran.push_back(3);
        queue.push([&] { ran.push_back(4); });  // queued from an action: runs at the next drain
    });
    EXPECT_EQ(queue.drain([&](const std::string& reason) { failures.push_back(reason); }), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    EXPECT_EQ(failures, (std::vector<std::string>{"boom"}));
    EXPECT_EQ(queue.size(), 1u);
    queue.drain({});
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(queue.drain({}), 0u);
}

TEST(CommandQueue, PushesFromManyThreadsAreAllDrained) {
    CommandQueue queue;
    std::atomic<int> total{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) queue.push([&] { ++total; });
        });
    }
    std::size_t drained = 0;
    while (drained < 4000) drained += queue.drain({});
    for (auto& thread : threads) thread.join();
    drained += queue.drain({});
    EXPECT_EQ(drained, 4000u);
    EXPECT_EQ(total.load(), 4000);
}

TEST(PackVersion, LabelIsNameAndVersion) {
    EXPECT_EQ(VERSION, "1.0.7");
    EXPECT_EQ(label(), "Vessik Vazurodo v1.0.7");
}

TEST(CogDrag, AMoveBecomesADragAtTheThresholdOnEitherAxis) {
    struct Case {
        int dx, dy;
        bool drag;
    };
    for (const Case c : {Case{0, 0, false}, Case{3, 3, false}, Case{-3, 3, false}, Case{3, -3, false},
                         Case{4, 0, true}, Case{0, 4, true}, Case{-4, 0, true}, Case{0, -4, true},
                         Case{30, -2, true}}) {
        EXPECT_EQ(is_drag(c.dx, c.dy), c.drag) << c.dx << "," << c.dy;
    }
}

TEST(PillText, PickCharacterWhenNoneIsSet) {
    EXPECT_EQ(pill_text(""), "pick character");
    EXPECT_EQ(pill_text("Corwen"), "Corwen");
}

TEST(CharacterMenuItems, NamesSortedIgnoringCaseWithTheCurrentOneChecked) {
    struct Case {
        std::vector<std::string> found;
        std::string current;
        std::vector<CharacterMenuItem> expected;
    };
    const std::vector<Case> cases{
        {{"Corwen", "Tamsin", "mirela"},
         "Tamsin",
         {{"Corwen", false, true}, {"mirela", false, true}, {"Tamsin", true, true}}},
        // The current name without a dump is listed too, in its sorted place.
        {{"Corwen", "Tamsin"}, "bran", {{"bran", true, true}, {"Corwen", false, true}, {"Tamsin", false, true}}},
        // Names equal but for case are two characters; plain order breaks the tie.
        {{"corwen", "Corwen"}, "corwen", {{"Corwen", false, true}, {"corwen", true, true}}},
        {{"Corwen"}, "", {{"Corwen", false, true}}},
        {{}, "Tamsin", {{"Tamsin", true, true}}},
        {{}, "", {{std::string(NO_CHARACTERS_LINE), false, false}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(character_menu_items(cases[i].found, cases[i].current), cases[i].expected) << "case " << i;
    }
    EXPECT_EQ(NO_CHARACTERS_LINE, "(no characters found — type /display hotkeys in game)");
}

TEST(CharacterMenuItems, NamesComeFromTheLogFoldersHotkeysDumps) {
    testing::ScratchFolder dir;
    dir.write("Hotkeys 2024-05-01 - zed.txt", "F1 = Heal\n");
    dir.write("Hotkeys 2024-05-02 - Anya.txt", "F1 = Heal\n");
    dir.write("Log 2024-05-02 - Bob.txt", "x\n");
    EXPECT_EQ(character_menu_items_in(dir.path(), "Anya"),
              (std::vector<CharacterMenuItem>{{"Anya", true, true}, {"zed", false, true}}));
    EXPECT_EQ(character_menu_items_in(dir / "missing", ""),
              (std::vector<CharacterMenuItem>{{std::string(NO_CHARACTERS_LINE), false, false}}));
}

}  // namespace
}  // namespace vessik::pack
