#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "device/PresetFileFormat.h"
#include "device/SettingTable.h"

class BriskoProcess;
class PedalState;
struct SetlistsView;

namespace presetfile {

// The record chunks of a preset block, in their order: the five effect slots, the seven
// modules and the preset's own MIDI settings.
inline constexpr std::uint32_t BlockChunks[] = {
    Tag("fxga"), Tag("fxco"), Tag("fxlf"), Tag("fxvo"), Tag("fxli"), Tag("gate"), Tag("comp"),
    Tag("lfoc"), Tag("lfo0"), Tag("lfo1"), Tag("volm"), Tag("limt"), Tag("pret")};

// A record chunk: its header and a record for each setting the table keeps in it, three for a
// setting with Lo and Hi copies.
constexpr std::size_t RecordChunkSize(std::uint32_t tag) {
    std::size_t size = ChunkHeaderSize;
    for (const SettingRow& row : SettingTable)
        if (row.Chunk == tag)
            size += (row.Layered ? 3 : 1) * RecordSize;
    return size;
}

// A preset block: the outer header, the name chunk and the record chunks.
constexpr std::size_t BlockSize() {
    std::size_t size = ChunkHeaderSize + ChunkHeaderSize + NameBodySize;
    for (const std::uint32_t tag : BlockChunks)
        size += RecordChunkSize(tag);
    return size;
}
inline constexpr std::size_t PresetBlockSize = BlockSize();
inline constexpr std::size_t PresetFileSize = FileHeaderSize + PresetBlockSize;

} // namespace presetfile

struct PresetRecord {
    std::uint16_t Id = 0;
    std::int16_t Value = 0;
};

struct PresetChunkHeader {
    std::uint32_t Tag = 0;
    std::uint32_t BodySize = 0;
    std::uint32_t Reserved = 0;
    std::uint32_t Version = presetfile::ChunkVersion;
};

// A record chunk being built: its header and its records.
struct PresetChunk {
    PresetChunkHeader Header;
    std::vector<PresetRecord> Records;

    // Appends a record and keeps the body size at 4 x the count.
    void Add(std::uint16_t id, std::int16_t value);
};

// The 28-byte file header.
struct PresetFileHeader {
    char Kind[presetfile::KindSize] = {};
    std::uint32_t Magic = 0;
    std::uint32_t Reserved = 0;
    std::uint32_t Version = 0;

    bool IsKind(const char (&kind)[presetfile::KindSize + 1]) const;
};

// What a written block says about its preset in its "name" chunk.
struct PresetIdentity {
    char Tag[4] = {};   // 3 characters and a terminator
    char Name[21] = {}; // up to 20 characters and a terminator
    bool InUse = false;
};

// What reading one preset block found.
struct PresetReadResult {
    // The block was whole and sound; false when it was missing, cut short or damaged.
    bool Ok = false;
    // The block, or one of its chunks, is of a newer version and was skipped.
    bool Newer = false;
    // The "name" chunk was understood (version 1): Identity holds what it says.
    bool NameRead = false;
    PresetIdentity Identity;
};

// One value a file gives a parameter: the record mapped to the parameter it stands for.
struct PresetValue {
    std::uint32_t Param = 0;
    std::int16_t Value = 0;
};

// A preset block read and checked, nothing of it applied yet.
struct PresetBlock {
    // The block is of a newer version: nothing of it is understood, and its slot is left alone.
    bool Newer = false;
    // The "name" chunk was understood (version 1): Identity holds what it says.
    bool NameRead = false;
    PresetIdentity Identity;
    // What the block's record chunks set, in file order; records that name no parameter, and
    // chunks of a newer version, are not here.
    std::vector<PresetValue> Values;
};

// A backup file read and checked: the global settings, the setlist slots and the 100 blocks.
struct BackupContents {
    bool HasGlobals = false;
    std::vector<PresetValue> Globals;
    bool HasSetlists = false;
    std::vector<PresetRecord> Setlists;
    std::vector<PresetBlock> Presets;
};

// A file being written is the bytes written so far; the writers append at the end.
using PresetFileBytes = std::vector<std::uint8_t>;

// A file being read, held in memory. Reading and searching stay inside a limit, the end of the
// file or of the preset block being read, so that a damaged block never reads into the next.
class PresetFileReader {
public:
    explicit PresetFileReader(std::span<const std::uint8_t> bytes);

    std::size_t Position() const { return Offset; }
    std::size_t Remaining() const { return End - Offset; }
    // Moves within the limit; false (and no move) beyond it.
    bool Seek(std::size_t position);
    bool Skip(std::size_t count);
    bool Read(void* out, std::size_t count);
    bool ReadU32(std::uint32_t& value);

    // The limit; a new one can only lie inside the old one. Returns the old limit.
    std::size_t SetLimit(std::size_t end);
    void RestoreLimit(std::size_t end) { End = end; }
    std::size_t Limit() const { return End; }

private:
    std::span<const std::uint8_t> Bytes;
    std::size_t Offset = 0;
    std::size_t End = 0;
};

// Writing.
void WriteFileHeader(const char (&kind)[presetfile::KindSize + 1], PresetFileBytes& file);
void WriteChunk(const PresetChunk& chunk, PresetFileBytes& file);
// A record chunk of the model's current values: every setting the setting table files in the
// chunk of this tag, in the table's order, a layered one followed by its Lo and Hi records.
void BuildMappedChunk(BriskoProcess& process, PresetChunk& chunk, std::uint32_t tag);
// The "setl" chunk of the setlists given: their counts, then each slot's program and preset.
void BuildSetlistChunk(const SetlistsView& setlists, PresetChunk& chunk);
// One preset block of the model's current values, with the tag, name and in-use flag given.
void WritePresetBlock(BriskoProcess& process, const PresetIdentity& identity,
                      PresetFileBytes& file);
// The block of a user slot that holds no preset: empty tag and name, not in use, every value 0.
void WriteEmptyPresetBlock(BriskoProcess& process, PresetFileBytes& file);
// The tag and name of the current preset as the pedal has them; false when a read failed (or
// there is no pedal), the failed part left empty.
bool ReadCurrentPresetIdentity(BriskoProcess& process, PresetIdentity& identity);
// One block of the current preset: its tag and name read from the pedal, in use when edited or
// when its user slot holds a preset. False, with nothing appended, when one of those reads
// failed: the block would not be the pedal's preset.
bool WritePreset(BriskoProcess& process, PresetFileBytes& file);

// Reading.
bool ReadFileHeader(PresetFileReader& file, PresetFileHeader& header);
bool FindChunk(PresetFileReader& file, std::uint32_t tag, PresetChunkHeader& header);
// Skips the body the file is positioned at; one that runs past the limit leaves the file there.
void SkipChunkBody(PresetFileReader& file, const PresetChunkHeader& header);
// The records of the body the file is positioned at; 0 (nothing allocated, the file at its
// limit) when the body does not fit in what is left.
std::size_t ReadRecords(PresetFileReader& file, const PresetChunkHeader& header,
                        std::vector<PresetRecord>& records);
std::size_t ReadChunkBody(PresetFileReader& file, const PresetChunkHeader& header,
                          std::vector<std::uint8_t>& bytes);

// Reads and checks one preset block at the file's position, applying nothing; then the file
// stands after the block. False when the block is missing, cut short, or one of its chunks is
// missing or damaged (a body that runs past the block, or is not whole records or a whole "name"
// body): block is then empty. A block or chunk of a newer version is skipped and sets newer.
bool ParsePreset(PresetFileReader& file, bool& newer, PresetBlock& block);
// Reads and checks the body of a backup file (positioned after its header): the "cust" and
// "setl" chunks where they are, then 100 blocks. False when any part is damaged or missing.
bool ParseBackup(PresetFileReader& file, bool& newer, BackupContents& backup);

// How the records reach the controls: as a user's change (only a value that differs is sent to
// the pedal) or forced (every value is sent, whatever the control held).
enum class ApplyMode { Changed, Forced };

// Applies values through the main page's controls, in order. failed, when given, gets the
// parameters whose writes the pedal did not take: their controls show the file's value.
void ApplyValues(BriskoProcess& process, std::span<const PresetValue> values,
                 ApplyMode mode = ApplyMode::Changed, std::vector<std::uint32_t>* failed = nullptr);
// Reads one preset block at the file's position and, when the whole block is sound, applies it
// through the main page's controls; then the file stands after the block. A damaged block
// applies nothing and gives a result that is not Ok, with nothing newer and no name read.
PresetReadResult ReadPreset(BriskoProcess& process, PresetFileReader& file,
                            ApplyMode mode = ApplyMode::Changed);
void ApplyFxRecords(BriskoProcess& process, PresetFileReader& file,
                    const PresetChunkHeader& header, std::uint32_t slot,
                    ApplyMode mode = ApplyMode::Changed);
// layered: the chunk is one of the seven module chunks, whose ids carry layer bits.
void ApplyMappedRecords(BriskoProcess& process, PresetFileReader& file,
                        const PresetChunkHeader& header, std::uint32_t (*recordToParam)(std::uint32_t),
                        bool layered, ApplyMode mode = ApplyMode::Changed);
// Sends the setlist slots of a "setl" chunk to the pedal. Slots outside the model's setlists,
// programs above 128 and presets the pedal does not have are passed over. False when a write to the pedal failed.
bool ApplySetlistRecords(BriskoProcess& process, PresetFileReader& file,
                         const PresetChunkHeader& header);
bool ApplySetlistRecords(BriskoProcess& process, std::span<const PresetRecord> records);
// Whether the pedal's setlists, as the model holds them, hold every slot value of the records
// that ApplySetlistRecords would send.
bool ModelHoldsSetlistRecords(const PedalState& pedal, std::span<const PresetRecord> records);

// The record-id maps; each gives 0 for what it does not map.
std::uint16_t PretParamToRecord(std::uint32_t index);
std::uint32_t PretRecordToParam(std::uint32_t id);
std::uint16_t GateParamToRecord(std::uint32_t index);
std::uint32_t GateRecordToParam(std::uint32_t id);
std::uint16_t CompParamToRecord(std::uint32_t index);
std::uint32_t CompRecordToParam(std::uint32_t id);
std::uint16_t LfocParamToRecord(std::uint32_t index);
std::uint32_t LfocRecordToParam(std::uint32_t id);
std::uint16_t Lfo0ParamToRecord(std::uint32_t index);
std::uint32_t Lfo0RecordToParam(std::uint32_t id);
std::uint16_t Lfo1ParamToRecord(std::uint32_t index);
std::uint32_t Lfo1RecordToParam(std::uint32_t id);
std::uint16_t VolmParamToRecord(std::uint32_t index);
std::uint32_t VolmRecordToParam(std::uint32_t id);
std::uint16_t LimtParamToRecord(std::uint32_t index);
std::uint32_t LimtRecordToParam(std::uint32_t id);
std::uint16_t CustParamToRecord(std::uint32_t index);
std::uint32_t CustRecordToParam(std::uint32_t id);
std::uint32_t FxRecordToParam(std::uint32_t id, std::uint32_t slot);
