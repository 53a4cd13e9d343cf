#include "device/PresetFile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "device/BriskoProcess.h"
#include "device/DeviceProtocol.h"
#include "device/SettingTable.h"
#include "model/ParameterIndex.h"
#include "framework/controls/CControl.h"
#include "model/PARAMETER_MANAGER.h"

using presetfile::Tag;

namespace {

constexpr std::uint32_t FxSlots = 5;
// A block's first chunks are the effect slots'.
constexpr std::span<const std::uint32_t> FxTags{presetfile::BlockChunks, FxSlots};

constexpr std::uint32_t GateTag = Tag("gate");
constexpr std::uint32_t CompTag = Tag("comp");
constexpr std::uint32_t LfocTag = Tag("lfoc");
constexpr std::uint32_t Lfo0Tag = Tag("lfo0");
constexpr std::uint32_t Lfo1Tag = Tag("lfo1");
constexpr std::uint32_t VolmTag = Tag("volm");
constexpr std::uint32_t LimtTag = Tag("limt");
constexpr std::uint32_t CustTag = Tag("cust");

constexpr std::uint32_t PretTag = Tag("pret");

// The record chunks with maps of their own, each used both ways: the seven module chunks of a
// block in their order, then "pret" and "cust". Which settings each holds, and under which
// record ids, is the setting table's.
struct RecordChunk {
    std::uint32_t Tag;
    std::uint16_t (*ParamToRecord)(std::uint32_t);
    std::uint32_t (*RecordToParam)(std::uint32_t);
};
constexpr RecordChunk RecordChunks[] = {
    {GateTag, GateParamToRecord, GateRecordToParam},
    {CompTag, CompParamToRecord, CompRecordToParam},
    {LfocTag, LfocParamToRecord, LfocRecordToParam},
    {Lfo0Tag, Lfo0ParamToRecord, Lfo0RecordToParam},
    {Lfo1Tag, Lfo1ParamToRecord, Lfo1RecordToParam},
    {VolmTag, VolmParamToRecord, VolmRecordToParam},
    {LimtTag, LimtParamToRecord, LimtRecordToParam},
    {PretTag, PretParamToRecord, PretRecordToParam},
    {CustTag, CustParamToRecord, CustRecordToParam},
};
constexpr std::span<const RecordChunk> ModuleChunks(RecordChunks, 7);

// The record id of a setting in a chunk, by the chunk's map; the fx chunks, which have no map
// of their own, take the setting table's ids.
std::uint16_t RecordIdIn(std::uint32_t tag, std::uint32_t index) {
    for (const RecordChunk& chunk : RecordChunks)
        if (chunk.Tag == tag)
            return chunk.ParamToRecord(index);
    return RecordForSetting(tag, index);
}

constexpr std::uint32_t NameTag = Tag("name");
constexpr std::uint32_t SetlTag = Tag("setl");
constexpr std::uint16_t SetlistCountRecord = 1;
constexpr std::uint16_t SlotsPerSetlistRecord = 2;
constexpr std::uint32_t SetlistRecordBase = 1000;
constexpr std::uint32_t SlotRecordStride = 20;
constexpr std::int32_t HighestProgram = 128;

void PutU16(PresetFileBytes& file, std::uint16_t value) {
    file.push_back(static_cast<std::uint8_t>(value & 0xFF));
    file.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(PresetFileBytes& file, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        file.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

void SetU32(PresetFileBytes& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

std::uint32_t GetU32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void WriteChunkHeader(const PresetChunkHeader& header, PresetFileBytes& file) {
    PutU32(file, header.Tag);
    PutU32(file, header.BodySize);
    PutU32(file, header.Reserved);
    PutU32(file, header.Version);
}

// The value a record carries: the parameter's value, truncated toward zero and held to 16 bits.
std::int16_t RecordValue(BriskoProcess& process, std::uint32_t index) {
    PARAMETER_MANAGER* manager = process.GetParameterManager();
    if (!manager)
        return 0;
    return DeviceValueFromFloat(manager->GetValue(static_cast<std::int32_t>(index)));
}

void ApplyToControl(BriskoProcess& process, std::uint32_t index, std::int16_t value,
                    ApplyMode mode) {
    CControl* control = process.Controls().GetControlForParam(index);
    if (!control) {
        // Not every setting has a control on the page (a field's Lo and Hi copies appear only
        // where the pedal sweeps them). Passing such a record over would store the preset with
        // whatever the edit buffer held there: the value goes to the model and the pedal as a
        // control's change would take it.
        PARAMETER_MANAGER* manager = process.GetParameterManager();
        if (!manager || !FindDeviceAddressRow(index))
            return;
        const auto current = DeviceValueFromFloat(manager->GetValue(static_cast<std::int32_t>(index)));
        if (mode == ApplyMode::Forced || current != value)
            process.SetParameter(index, static_cast<float>(value));
        return;
    }
    if (mode == ApplyMode::Forced)
        control->SetValueForced(value, {.Notify = true, .Redraw = true});
    else
        control->SetValue(value, {.Notify = true, .Redraw = true});
}

// Keeps the bytes of a text field up to its terminator, as printable ASCII, and terminates it:
// the tag and name go on to labels, the store dialog and the pedal.
void CopyText(char* out, const std::uint8_t* bytes, std::size_t size) {
    std::size_t i = 0;
    for (; i + 1 < size && bytes[i] != 0; ++i)
        out[i] = (bytes[i] < 0x20 || bytes[i] > 0x7E) ? ' ' : static_cast<char>(bytes[i]);
    std::memset(out + i, 0, size - i);
}

// The "name" chunk's fields; false when its body is too short for them or runs past the block.
bool ReadName(PresetFileReader& file, const PresetChunkHeader& header, PresetReadResult& result) {
    std::vector<std::uint8_t> body;
    if (header.BodySize > file.Remaining() ||
        ReadChunkBody(file, header, body) < presetfile::NameBodySize)
        return false;
    CopyText(result.Identity.Tag, body.data(), sizeof result.Identity.Tag);
    CopyText(result.Identity.Name, body.data() + 4, sizeof result.Identity.Name);
    result.Identity.InUse = body[25] != 0;
    result.NameRead = true;
    return true;
}

// The records of a record chunk whose header was just found: size / 4 whole records, the spare
// bytes of a size that is no multiple of 4 skipped with the body. False when the body runs past
// the file or the block.
bool ReadWholeRecords(PresetFileReader& file, const PresetChunkHeader& header,
                      std::vector<PresetRecord>& records) {
    records.clear();
    if (header.BodySize > file.Remaining()) {
        file.Seek(file.Limit());
        return false;
    }
    ReadRecords(file, header, records);
    return true;
}

void MapFxRecords(const std::vector<PresetRecord>& records, std::uint32_t slot,
                  std::vector<PresetValue>& values) {
    for (const PresetRecord& record : records)
        if (const std::uint32_t index = FxRecordToParam(record.Id, slot))
            values.push_back({index, record.Value});
}

void MapRecords(const std::vector<PresetRecord>& records,
                std::uint32_t (*recordToParam)(std::uint32_t), bool layered,
                std::vector<PresetValue>& values) {
    for (const PresetRecord& record : records) {
        if (!layered) {
            if (const std::uint32_t index = recordToParam(record.Id))
                values.push_back({index, record.Value});
            continue;
        }
        const std::uint32_t index = recordToParam(record.Id & presetfile::PlainRecordMask);
        // Only the module fields have Lo and Hi copies.
        if (!IsLayeredSetting(index))
            continue;
        const bool lo = record.Id & presetfile::LoRecordBit;
        const bool hi = record.Id & presetfile::HiRecordBit;
        if (!lo && !hi)
            values.push_back({index, record.Value});
        if (lo)
            values.push_back({Param::Lo(index), record.Value});
        if (hi)
            values.push_back({Param::Hi(index), record.Value});
    }
}

// The chunks inside a block's outer "pret" chunk, their values added to values; the file's
// limit is the block's end. Not Ok at the first chunk that is missing or damaged.
PresetReadResult ReadBlockBody(PresetFileReader& file, std::vector<PresetValue>& values) {
    PresetReadResult result;
    PresetChunkHeader header;
    if (!FindChunk(file, NameTag, header))
        return result;
    if (header.Version == 1) {
        if (!ReadName(file, header, result))
            return result;
    } else {
        result.Newer = true;
        SkipChunkBody(file, header);
    }

    std::vector<PresetRecord> records;
    // Finds the next chunk of the block and reads its records; a chunk of a newer version is
    // skipped (records stays empty).
    auto readChunk = [&](std::uint32_t chunkTag) {
        records.clear();
        if (!FindChunk(file, chunkTag, header))
            return false;
        if (header.Version > 1) {
            result.Newer = true;
            SkipChunkBody(file, header);
            return true;
        }
        return ReadWholeRecords(file, header, records);
    };
    for (std::uint32_t k = 0; k < FxSlots; ++k) {
        if (!readChunk(FxTags[k]))
            return result;
        MapFxRecords(records, k, values);
    }
    for (const RecordChunk& module : ModuleChunks) {
        if (!readChunk(module.Tag))
            return result;
        MapRecords(records, module.RecordToParam, true, values);
    }
    if (!readChunk(PretTag))
        return result;
    MapRecords(records, PretRecordToParam, false, values);
    result.Ok = true;
    return result;
}

// A "cust" or "setl" chunk of a backup: searched for from the file's position; a chunk of a
// newer version is skipped. False when the chunk is there but damaged.
bool ReadBackupChunk(PresetFileReader& file, std::uint32_t tag, bool& newer, bool& found,
                     std::vector<PresetRecord>& records) {
    found = false;
    PresetChunkHeader header;
    if (!FindChunk(file, tag, header))
        return true;
    if (header.Version != presetfile::ChunkVersion) {
        newer = true;
        SkipChunkBody(file, header);
        return true;
    }
    found = true;
    return ReadWholeRecords(file, header, records);
}

} // namespace

// Maps.
std::uint16_t PretParamToRecord(std::uint32_t index) { return RecordForSetting(PretTag, index); }
std::uint32_t PretRecordToParam(std::uint32_t id) { return SettingForRecord(PretTag, id); }
std::uint16_t GateParamToRecord(std::uint32_t index) { return RecordForSetting(GateTag, index); }
std::uint32_t GateRecordToParam(std::uint32_t id) { return SettingForRecord(GateTag, id); }
std::uint16_t CompParamToRecord(std::uint32_t index) { return RecordForSetting(CompTag, index); }
std::uint32_t CompRecordToParam(std::uint32_t id) { return SettingForRecord(CompTag, id); }
std::uint16_t LfocParamToRecord(std::uint32_t index) { return RecordForSetting(LfocTag, index); }
std::uint32_t LfocRecordToParam(std::uint32_t id) { return SettingForRecord(LfocTag, id); }
std::uint16_t Lfo0ParamToRecord(std::uint32_t index) { return RecordForSetting(Lfo0Tag, index); }
std::uint32_t Lfo0RecordToParam(std::uint32_t id) { return SettingForRecord(Lfo0Tag, id); }
std::uint16_t Lfo1ParamToRecord(std::uint32_t index) { return RecordForSetting(Lfo1Tag, index); }
std::uint32_t Lfo1RecordToParam(std::uint32_t id) { return SettingForRecord(Lfo1Tag, id); }
std::uint16_t VolmParamToRecord(std::uint32_t index) { return RecordForSetting(VolmTag, index); }
std::uint32_t VolmRecordToParam(std::uint32_t id) { return SettingForRecord(VolmTag, id); }
std::uint16_t LimtParamToRecord(std::uint32_t index) { return RecordForSetting(LimtTag, index); }
std::uint32_t LimtRecordToParam(std::uint32_t id) { return SettingForRecord(LimtTag, id); }
std::uint16_t CustParamToRecord(std::uint32_t index) { return RecordForSetting(CustTag, index); }
std::uint32_t CustRecordToParam(std::uint32_t id) { return SettingForRecord(CustTag, id); }

std::uint32_t FxRecordToParam(std::uint32_t id, std::uint32_t slot) {
    return slot < FxSlots ? SettingForRecord(FxTags[slot], id) : 0;
}

// The in-memory chunk and the file header.
void PresetChunk::Add(std::uint16_t id, std::int16_t value) {
    Records.push_back({id, value});
    Header.BodySize = static_cast<std::uint32_t>(Records.size() * presetfile::RecordSize);
}

bool PresetFileHeader::IsKind(const char (&kind)[presetfile::KindSize + 1]) const {
    return std::memcmp(Kind, kind, presetfile::KindSize) == 0;
}

// The reader.
PresetFileReader::PresetFileReader(std::span<const std::uint8_t> bytes)
    : Bytes(bytes), End(bytes.size()) {}

bool PresetFileReader::Seek(std::size_t position) {
    if (position > End)
        return false;
    Offset = position;
    return true;
}

bool PresetFileReader::Skip(std::size_t count) {
    if (count > Remaining())
        return false;
    Offset += count;
    return true;
}

bool PresetFileReader::Read(void* out, std::size_t count) {
    if (count > Remaining())
        return false;
    if (count)
        std::memcpy(out, Bytes.data() + Offset, count);
    Offset += count;
    return true;
}

bool PresetFileReader::ReadU32(std::uint32_t& value) {
    std::uint8_t bytes[4];
    if (!Read(bytes, sizeof bytes))
        return false;
    value = GetU32(bytes);
    return true;
}

std::size_t PresetFileReader::SetLimit(std::size_t end) {
    const std::size_t old = End;
    End = std::clamp(end, Offset, End);
    return old;
}

// Writing.
void WriteFileHeader(const char (&kind)[presetfile::KindSize + 1], PresetFileBytes& file) {
    file.insert(file.end(), kind, kind + presetfile::KindSize);
    PutU32(file, presetfile::FileMagic);
    PutU32(file, 0);
    PutU32(file, presetfile::FormatVersion);
}

void WriteChunk(const PresetChunk& chunk, PresetFileBytes& file) {
    WriteChunkHeader(chunk.Header, file);
    for (const PresetRecord& record : chunk.Records) {
        PutU16(file, record.Id);
        PutU16(file, static_cast<std::uint16_t>(record.Value));
    }
}

void BuildMappedChunk(BriskoProcess& process, PresetChunk& chunk, std::uint32_t tag) {
    chunk = PresetChunk{};
    chunk.Header.Tag = tag;
    for (const SettingRow& setting : SettingTable) {
        const std::uint16_t record = RecordIdIn(tag, setting.Id);
        if (record == 0)
            continue;
        chunk.Add(record, RecordValue(process, setting.Id));
        if (setting.Layered) {
            chunk.Add(static_cast<std::uint16_t>(record | presetfile::LoRecordBit),
                      RecordValue(process, Param::Lo(setting.Id)));
            chunk.Add(static_cast<std::uint16_t>(record | presetfile::HiRecordBit),
                      RecordValue(process, Param::Hi(setting.Id)));
        }
    }
}

void BuildSetlistChunk(const SetlistsView& setlists, PresetChunk& chunk) {
    chunk = PresetChunk{};
    chunk.Header.Tag = SetlTag;
    chunk.Add(SetlistCountRecord, setlists.Count);
    chunk.Add(SlotsPerSetlistRecord, setlists.SlotsPerSetlist);
    if (!setlists.Entries)
        return;
    for (std::uint32_t s = 0; s < setlists.Count; ++s) {
        const std::uint8_t* slots = setlists[s].Slots.get();
        for (std::uint32_t j = 0; j < setlists.SlotsPerSetlist; ++j) {
            const auto id = static_cast<std::uint16_t>((s + 1) * SetlistRecordBase +
                                                       SlotRecordStride * j);
            chunk.Add(id, slots ? slots[2 * j + 1] : 0);
            chunk.Add(static_cast<std::uint16_t>(id + 1),
                      slots ? slots[2 * j] : wire::EmptySetlistSlot);
        }
    }
}

void WritePresetBlock(BriskoProcess& process, const PresetIdentity& identity,
                      PresetFileBytes& file) {
    const std::size_t start = file.size();
    WriteChunkHeader({PretTag, 0, 0, presetfile::ChunkVersion}, file);

    WriteChunkHeader({NameTag, presetfile::NameBodySize, 0, presetfile::ChunkVersion}, file);
    std::uint8_t name[presetfile::NameBodySize] = {};
    std::memcpy(name, identity.Tag, 3);
    std::memcpy(name + 4, identity.Name, 20);
    name[25] = identity.InUse ? 1 : 0;
    file.insert(file.end(), name, name + sizeof name);

    PresetChunk chunk;
    for (const std::uint32_t tag : presetfile::BlockChunks) {
        BuildMappedChunk(process, chunk, tag);
        WriteChunk(chunk, file);
    }

    SetU32(file, start + 4,
           static_cast<std::uint32_t>(file.size() - start - presetfile::ChunkHeaderSize));
}

void WriteEmptyPresetBlock(BriskoProcess& process, PresetFileBytes& file) {
    const std::size_t start = file.size();
    WritePresetBlock(process, PresetIdentity{}, file);
    // Nothing reads the values of a slot that holds no preset; zero says so, where the model's
    // values would be some other preset's.
    std::size_t at = start + 2 * presetfile::ChunkHeaderSize + presetfile::NameBodySize;
    while (at + presetfile::ChunkHeaderSize <= file.size()) {
        const std::size_t body = GetU32(file.data() + at + 4);
        const std::size_t end = at + presetfile::ChunkHeaderSize + body;
        for (std::size_t record = at + presetfile::ChunkHeaderSize; record + 4 <= end; record += 4)
            file[record + 2] = file[record + 3] = 0;
        at = end;
    }
}

bool ReadCurrentPresetIdentity(BriskoProcess& process, PresetIdentity& identity) {
    identity = PresetIdentity{};
    const std::uint32_t current = process.Pedal().CurrentPresetNumber();
    const bool user = current >= FirstUserPreset;
    const auto number = static_cast<std::uint8_t>(current % 100);
    const bool tag = process.PresetLists().ReadPresetTag(number, user, identity.Tag);
    return process.PresetLists().ReadPresetName(number, user, identity.Name) && tag;
}

bool WritePreset(BriskoProcess& process, PresetFileBytes& file) {
    PresetIdentity identity;
    if (!ReadCurrentPresetIdentity(process, identity))
        return false;
    // A factory preset is in use only when edited; a user slot as the pedal says.
    identity.InUse = process.Pedal().IsEdited();
    if (!identity.InUse) {
        bool read = false;
        identity.InUse = process.IsCurrentUserSlotUsed(&read);
        if (!read)
            return false;
    }
    file.reserve(file.size() + presetfile::PresetBlockSize);
    WritePresetBlock(process, identity, file);
    return true;
}

// Reading.
bool ReadFileHeader(PresetFileReader& file, PresetFileHeader& header) {
    std::uint8_t bytes[presetfile::FileHeaderSize];
    if (!file.Read(bytes, sizeof bytes))
        return false;
    std::memcpy(header.Kind, bytes, presetfile::KindSize);
    header.Magic = GetU32(bytes + 16);
    header.Reserved = GetU32(bytes + 20);
    header.Version = GetU32(bytes + 24);
    return true;
}

bool FindChunk(PresetFileReader& file, std::uint32_t tag, PresetChunkHeader& header) {
    const std::size_t start = file.Position();
    std::uint8_t bytes[presetfile::ChunkHeaderSize];
    // Every header read moves on by at least its own 16 bytes, so the search ends.
    while (file.Read(bytes, sizeof bytes)) {
        PresetChunkHeader read{GetU32(bytes), GetU32(bytes + 4), GetU32(bytes + 8),
                               GetU32(bytes + 12)};
        if (read.Tag == tag) {
            header = read;
            return true;
        }
        if (!file.Skip(read.BodySize))
            break;
    }
    file.Seek(start);
    return false;
}

void SkipChunkBody(PresetFileReader& file, const PresetChunkHeader& header) {
    if (!file.Skip(header.BodySize))
        file.Seek(file.Limit());
}

std::size_t ReadRecords(PresetFileReader& file, const PresetChunkHeader& header,
                        std::vector<PresetRecord>& records) {
    records.clear();
    // The size is checked against what is left before anything is allocated.
    if (header.BodySize > file.Remaining()) {
        file.Seek(file.Limit());
        return 0;
    }
    const std::size_t count = header.BodySize / presetfile::RecordSize;
    records.resize(count);
    for (PresetRecord& record : records) {
        std::uint8_t bytes[presetfile::RecordSize];
        file.Read(bytes, sizeof bytes);
        record.Id = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
        record.Value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8));
    }
    file.Skip(header.BodySize % presetfile::RecordSize);
    return count;
}

std::size_t ReadChunkBody(PresetFileReader& file, const PresetChunkHeader& header,
                          std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (header.BodySize > file.Remaining()) {
        file.Seek(file.Limit());
        return 0;
    }
    bytes.resize(header.BodySize);
    file.Read(bytes.data(), bytes.size());
    return bytes.size();
}

bool ParsePreset(PresetFileReader& file, bool& newer, PresetBlock& block) {
    block = PresetBlock{};
    PresetChunkHeader outer;
    if (!FindChunk(file, PretTag, outer))
        return false;
    if (outer.BodySize > file.Remaining()) {
        // A block cut short (a file that ends inside it) is not read at all.
        file.Seek(file.Limit());
        return false;
    }
    const std::size_t end = file.Position() + outer.BodySize;
    if (outer.Version > 1) {
        newer = true;
        block.Newer = true;
        file.Seek(end);
        return true;
    }
    // The block's chunks are searched for inside the block only, and the next block starts
    // where this one ends, whatever its inner chunks held.
    const std::size_t limit = file.SetLimit(end);
    const PresetReadResult body = ReadBlockBody(file, block.Values);
    file.RestoreLimit(limit);
    file.Seek(end);
    newer = newer || body.Newer;
    if (!body.Ok) {
        block = PresetBlock{};
        return false;
    }
    block.NameRead = body.NameRead;
    block.Identity = body.Identity;
    return true;
}

bool ParseBackup(PresetFileReader& file, bool& newer, BackupContents& backup) {
    backup = BackupContents{};
    std::vector<PresetRecord> records;
    if (!ReadBackupChunk(file, CustTag, newer, backup.HasGlobals, records))
        return false;
    MapRecords(records, CustRecordToParam, false, backup.Globals);
    if (!ReadBackupChunk(file, SetlTag, newer, backup.HasSetlists, backup.Setlists))
        return false;
    backup.Presets.resize(presetfile::UserPresets);
    for (PresetBlock& block : backup.Presets)
        if (!ParsePreset(file, newer, block))
            return false;
    return true;
}

void ApplyValues(BriskoProcess& process, std::span<const PresetValue> values, ApplyMode mode,
                 std::vector<std::uint32_t>* failed) {
    // A caller that gathers the failed writes reads them back itself.
    const auto collected = process.CollectWriteFailures(failed != nullptr);
    for (const PresetValue& value : values) {
        const std::uint32_t failures = process.Link().ParameterWriteFailures();
        ApplyToControl(process, value.Param, value.Value, mode);
        if (!failed || process.Link().ParameterWriteFailures() == failures)
            continue;
        failed->push_back(value.Param);
        // The write that failed may be that of a setting the change moved with it.
        if (process.Link().LastFailedParameter() != value.Param)
            failed->push_back(process.Link().LastFailedParameter());
    }
}

PresetReadResult ReadPreset(BriskoProcess& process, PresetFileReader& file, ApplyMode mode) {
    PresetReadResult result;
    PresetBlock block;
    if (!ParsePreset(file, result.Newer, block))
        return PresetReadResult{};
    ApplyValues(process, block.Values, mode);
    result.Ok = true;
    result.NameRead = block.NameRead;
    result.Identity = block.Identity;
    return result;
}

void ApplyFxRecords(BriskoProcess& process, PresetFileReader& file,
                    const PresetChunkHeader& header, std::uint32_t slot, ApplyMode mode) {
    std::vector<PresetRecord> records;
    ReadRecords(file, header, records);
    std::vector<PresetValue> values;
    MapFxRecords(records, slot, values);
    ApplyValues(process, values, mode);
}

void ApplyMappedRecords(BriskoProcess& process, PresetFileReader& file,
                        const PresetChunkHeader& header, std::uint32_t (*recordToParam)(std::uint32_t),
                        bool layered, ApplyMode mode) {
    std::vector<PresetRecord> records;
    ReadRecords(file, header, records);
    std::vector<PresetValue> values;
    MapRecords(records, recordToParam, layered, values);
    ApplyValues(process, values, mode);
}

bool ApplySetlistRecords(BriskoProcess& process, PresetFileReader& file,
                         const PresetChunkHeader& header) {
    std::vector<PresetRecord> records;
    ReadRecords(file, header, records);
    return ApplySetlistRecords(process, records);
}

namespace {
// The slot byte a setlist record sets: only the pedal's own setlists and slots, and only values
// the slot can hold; Offset is the byte's place in its setlist's Slots.
struct SlotWrite {
    std::uint8_t Setlist;
    std::uint8_t Slot;
    std::uint8_t Command;
    std::uint8_t Byte;
    std::uint32_t Offset;
};

std::optional<SlotWrite> SlotWriteOf(const PedalState& pedal, const PresetRecord& record) {
    if (record.Id < SetlistRecordBase)
        return std::nullopt;
    const std::uint32_t s = record.Id / SetlistRecordBase - 1;
    const std::uint32_t rest = record.Id % SetlistRecordBase;
    const std::uint32_t j = rest / SlotRecordStride;
    const std::uint32_t field = rest % SlotRecordStride;
    // The file names the device address of the write.
    const SetlistsView setlists = pedal.SetlistTable();
    if (field > 1 || s >= setlists.Count || j >= setlists.SlotsPerSetlist)
        return std::nullopt;
    const std::int32_t value = record.Value;
    std::uint8_t command;
    if (field == 0) {
        if (value < 0 || value > HighestProgram)
            return std::nullopt;
        command = wire::DeviceCommand::SetlistSlotProgram;
    } else {
        const bool preset = (value >= 0 && value < pedal.NumberOfFactoryPresets()) ||
                            (value >= static_cast<std::int32_t>(FirstUserPreset) &&
                             value <= static_cast<std::int32_t>(LastPreset));
        if (!preset && value != wire::EmptySetlistSlot)
            return std::nullopt;
        command = wire::DeviceCommand::SetlistSlotPreset;
    }
    return SlotWrite{static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(j), command,
                     static_cast<std::uint8_t>(value & 0xFF), 2 * j + (field == 0 ? 1 : 0)};
}
} // namespace

bool ApplySetlistRecords(BriskoProcess& process, std::span<const PresetRecord> records) {
    bool sent = true;
    for (const PresetRecord& record : records) {
        const std::optional<SlotWrite> write = SlotWriteOf(process.Pedal(), record);
        if (!write)
            continue;
        std::uint8_t data[wire::PacketSize] = {write->Byte};
        if (!process.Link().WriteCommand(wire::CategorySetlist, write->Command,
                                         {write->Setlist, write->Slot}, data)) {
            sent = false;
            continue;
        }
        process.FollowPedal().FollowSetlistWrite(write->Setlist, write->Offset, write->Byte);
    }
    return sent;
}

bool ModelHoldsSetlistRecords(const PedalState& pedal, std::span<const PresetRecord> records) {
    for (const PresetRecord& record : records) {
        const std::optional<SlotWrite> write = SlotWriteOf(pedal, record);
        if (!write)
            continue;
        const SetlistsView setlists = pedal.SetlistTable();
        if (!setlists.Entries || !setlists[write->Setlist].Slots ||
            setlists[write->Setlist].Slots[write->Offset] != write->Byte)
            return false;
    }
    return true;
}
