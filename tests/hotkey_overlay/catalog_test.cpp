/*
 * Checks the hotkey catalog: how display names become slug keys, which entry wins when two lists
 * share a key, how a binding's type and payload resolve to an icon id, category and caption, which
 * failed lookups are logged as warnings, and how the caster, rogue and fighter tests read a list
 * of bindings. The table-driven tests stream the payload into each failure message, so a broken
 * row names itself.
 */
#include "hotkey_overlay/catalog.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vessik::hotkey {
namespace {

using test::LogCapture;

// The slug lower-cases the name, drops the apostrophe and turns spaces, slashes and hyphens into
// underscores.
TEST(Catalog, SlugsAndKeys) {
    EXPECT_EQ(slug("Ranger's Swiftness"), "rangers_swiftness");
    EXPECT_EQ(slug("alchemy/cleric"), "alchemy_cleric");
    EXPECT_EQ(slug("Lesser Defensive-Stance"), "lesser_defensive_stance");

    // CATALOG is keyed by the lower-case display name, so "greater heal potion" and "greater heal"
    // are separate keys with different categories.
    EXPECT_EQ(CATALOG.at("greater heal potion"),
              (CatalogEntry{"greater_heal_potion", "Greater Heal Potion", "potion"}));
    EXPECT_EQ(CATALOG.at("greater heal"), (CatalogEntry{"greater_heal", "Greater Heal", "cleric_spell"}));
    EXPECT_EQ(CATALOG.at("night vision").category, "druid_spell");
    // The skill is filled after the druid spell of the same name and replaces it.
    EXPECT_EQ(CATALOG.at("provocation"), (CatalogEntry{"provocation", "provocation", "skill"}));
    // Pet commands live in their own map, and their ids carry a "pet_" prefix that the catalog ids
    // lack.
    EXPECT_EQ(PET_CATALOG.at("claim"), (CatalogEntry{"pet_claim", "Claim", "pet_command"}));
    // Every list, one entry per distinct key: 17 + 19 + 10 + 16 + 19 + 30 - 1 shared.
    EXPECT_EQ(CATALOG.size(), 110u);
    EXPECT_EQ(PET_CATALOG.size(), 9u);
}

// One row per binding: the expected icon id, category and caption for a binding type and payload.
struct ResolveCase {
    const char* type;
    const char* payload;
    const char* item_id;
    const char* category;  // "" when unresolved
    const char* caption;
};

TEST(Catalog, ResolvesBindingsToIconCategoryAndCaption) {
    // ABILITY payloads are trimmed and case-folded before lookup. TEXT payloads reach CATALOG only
    // through a leading slash, which may have spaces around it. Other TEXT is matched against pet
    // commands by its first word, with punctuation and later words ignored. Anything unmatched
    // gets the "generic" id and no entry, with a caption of "?" for an ability and "Text" for
    // text.
    const ResolveCase cases[] = {
        {"ABILITY", "Magic Arrow", "magic_arrow", "wizard_spell", "Magic Arrow"},
        {"ABILITY", "  magic ARROW ", "magic_arrow", "wizard_spell", "Magic Arrow"},
        {"ABILITY", "Greater Heal Potion", "greater_heal_potion", "potion", "Greater Heal"},
        {"ABILITY", "Greater Heal", "greater_heal", "cleric_spell", "Greater Heal"},
        {"ABILITY", "Ranger's Swiftness", "rangers_swiftness", "class_ability", "Ranger's Swiftness"},
        {"ABILITY", "Provocation", "provocation", "skill", "Provocation"},
        {"ABILITY", "detecting hidden", "detecting_hidden", "skill", "Detecting Hidden"},
        {"ABILITY", "alchemy/cleric", "alchemy_cleric", "skill", "Alchemy/Cleric"},
        {"ABILITY", "Summon Dragon", "generic", "", "?"},
        {"TEXT", "/Hiding", "hiding", "skill", "Hiding"},
        {"TEXT", " / magic arrow ", "magic_arrow", "wizard_spell", "Magic Arrow"},
        {"TEXT", "/dance", "generic", "", "Text"},
        {"TEXT", "Attack!", "pet_attack", "pet_command", "Attack"},
        {"TEXT", "stay", "pet_stay", "pet_command", "Stay"},
        {"TEXT", "Claim Rex", "pet_claim", "pet_command", "Claim"},
        {"TEXT", "claim  the   big one!!", "pet_claim", "pet_command", "Claim"},
        {"TEXT", "Guard Rex", "generic", "", "Text"},
        {"TEXT", "Magic Arrow", "generic", "", "Text"},
    };
    for (const ResolveCase& c : cases) {
        const HotkeyBinding b{"F1", c.type, c.payload};
        const Resolution r = resolve_binding(b);
        EXPECT_EQ(r.item_id, c.item_id) << c.payload;
        // An unresolved binding has a null entry, which is compared here as an empty category.
        EXPECT_EQ(r.entry ? r.entry->category : "", c.category) << c.payload;
        // The raw type and payload are passed in as well, because the fallback caption for a null
        // entry depends on the binding type.
        EXPECT_EQ(category_caption(r.entry, b.binding_type, b.payload), c.caption) << c.payload;
    }
}

// Four bindings go in and only two warnings come out: a known ability ("Poison") and plain text
// that is not a pet command ("hello there") log nothing.
TEST(Catalog, WarnsOnlyForUnknownAbilitiesAndSlashCommands) {
    LogCapture log;
    resolve_binding_logged({"F6", "ABILITY", "Summon Dragon"});
    resolve_binding_logged({"CTRL 2", "TEXT", "/dance"});
    resolve_binding_logged({"F7", "TEXT", "hello there"});
    resolve_binding_logged({"F1", "ABILITY", "Poison"});
    // ASSERT stops the test before the lines below index entries that are not there.
    ASSERT_EQ(log.lines().size(), 2u);
    // EndsWith skips whatever the log line carries before the logger name.
    EXPECT_THAT(log.lines()[0],
                ::testing::EndsWith(" hotkey_overlay.tile WARNING unknown ABILITY 'Summon Dragon' "
                                    "bound to F6 \u2014 generic tile"));
    EXPECT_THAT(log.lines()[1],
                ::testing::EndsWith(" hotkey_overlay.tile WARNING unknown TEXT command '/dance' "
                                    "bound to CTRL 2 \u2014 generic tile"));
}

// Only ABILITY bindings count. Slash commands naming class abilities do not make a class, and
// neither do skills alone. The flags are independent: Backstab with Lesser Heal sets both caster
// and rogue.
TEST(Catalog, ClassTestsLookOnlyAtAbilityBindings) {
    using B = HotkeyBinding;
    struct Case {
        std::vector<HotkeyBinding> bindings;
        bool caster, rogue, fighter;
    } cases[] = {
        {{}, false, false, false},
        {{B{"F1", "TEXT", "/magic arrow"}, B{"F2", "TEXT", "/backstab"}, B{"F3", "TEXT", "/rage"}},
         false, false, false},
        {{B{"F1", "ABILITY", "Provocation"}, B{"F2", "ABILITY", "hiding"}}, false, false, false},
        {{B{"F1", "ABILITY", "Summon Pet"}}, true, false, false},
        {{B{"F1", "ABILITY", "Backstab"}, B{"F2", "ABILITY", "Lesser Heal"}}, true, true, false},
        {{B{"F1", "ABILITY", "Greater Defensive Stance"}}, false, false, true},
        {{B{"F1", "ABILITY", "Aimed Shot"}, B{"F2", "ABILITY", "Greater Heal Potion"}}, false, false,
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_caster(c.bindings), c.caster);
        EXPECT_EQ(is_rogue(c.bindings), c.rogue);
        EXPECT_EQ(is_fighter(c.bindings), c.fighter);
    }
}

}  // namespace
}  // namespace vessik::hotkey
