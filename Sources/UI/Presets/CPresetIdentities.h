#pragma once
// CPresetIdentities: which user bank and which preset is which, across the changes another
// window (or instance) writes to the shared banks. Names repeat and rows move, so a bank or
// preset is known by an identity of its own: a key that stays with it while it is found
// again, and a revision that changes whenever its stored form does (renamed, updated, or
// for a bank, any of its presets added, removed, reordered or changed).
//
// follow() compares the banks with those it saw last, by their stored forms, in three
// passes over what is still unmatched: the same stored form, then the same form but for
// the name (renamed), then the same name (values changed). In each pass the items that
// look alike are matched in order only when there are as many of them before as after;
// otherwise none of them can be told apart and they all count as new. Presets are matched
// within a bank found again; those of a new bank are new.
//
// Threads: the owner's (the UI thread).

#include <cstdint>
#include <string>
#include <vector>

namespace zek {

class CPresetBankList;

class CPresetIdentities
{
public:
    struct Identity
    {
        int32_t key = -1;       // -1: none
        int32_t revision = -1;

        bool isValid() const { return key >= 0; }
        bool operator==(const Identity&) const = default;
    };
    // One item's stored form seen three ways.
    struct Form
    {
        std::string whole;
        std::string name;   // the name's stored form
        std::string body;   // all but the name
    };

    // Matches the banks and their presets against those of the last call, keeping the keys
    // of what was found again and giving new keys to the rest.
    void follow(const CPresetBankList& banks);

    // The identity of a bank or a preset as of the last follow (invalid out of range).
    Identity bank(int32_t bank) const;
    Identity preset(int32_t bank, int32_t preset) const;
    // The index of the bank with that key, or of the preset with that key in that bank; -1
    // when it is gone.
    int32_t findBank(int32_t key) const;
    int32_t findPreset(int32_t bank, int32_t key) const;

    // For each form after, the index of the form before it is, or -1 (the passes above).
    static std::vector<int32_t> match(const std::vector<Form>& before, const std::vector<Form>& after);

private:
    struct Seen
    {
        Identity identity;
        Form form;
    };
    struct SeenBank
    {
        Seen self;
        std::vector<Seen> presets;
    };

    Identity carried(const Seen* before, const Form& now);

    std::vector<SeenBank> mBanks;
    int32_t mNextKey = 0;
    int32_t mNextRevision = 0;
};

} // namespace zek
