#include "tools/record_kinds.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "door/record_bytes.h"
#include "platform/terminal/cp437.h"

namespace bbsfile {
namespace {

using T = FieldType;

Field Text(const char* name, size_t at, size_t max) { return Field{name, at, T::kText, max}; }
Field Of(const char* name, size_t at, FieldType type) { return Field{name, at, type, 0}; }
Field Array(const char* name, size_t at, FieldType type, size_t max, int count, size_t stride) {
  return Field{name, at, type, max, count, stride};
}

// The user record: USERS.DAT, and the first 1000 bytes of the drop record.
std::vector<Field> UserFields() {
  return {
      Text("Handle", 0, 30),          Text("Location", 31, 30),       Text("RealName", 62, 30),
      Text("NetName", 93, 30),        Text("Password", 124, 15),      Text("Phone", 140, 30),
      Text("Computer", 171, 30),      Text("ConfAccess", 202, 3),     Of("Conference", 206, T::kInt32),
      Of("PageLength", 210, T::kByte), Of("Ratio", 212, T::kByte),    Of("RatioType", 213, T::kByte),
      Of("Security", 214, T::kByte),  Of("Calls", 215, T::kInt32),    Of("UpFiles", 227, T::kInt32),
      Of("DownFiles", 231, T::kInt32), Of("UpBytes", 235, T::kDouble), Of("DownBytes", 243, T::kDouble),
      Of("ByteLimitUsed", 251, T::kInt32), Of("ByteLimit", 255, T::kInt32), Of("MsgLeft", 259, T::kInt32),
      Of("MsgRead", 263, T::kInt32),  Of("CpsUp", 267, T::kInt32),    Of("CpsDown", 271, T::kInt32),
      Of("MonthUpBytes", 291, T::kInt32), Of("MonthUpFiles", 295, T::kInt32),
      Of("MonthDownBytes", 299, T::kInt32), Of("MonthDownFiles", 303, T::kInt32),
      Text("LastDateOn", 323, 44),    Of("TimeLeft", 368, T::kInt32), Of("NodeInfo", 384, T::kInt32),
      Of("ChatTime", 392, T::kInt32), Of("LongestChat", 396, T::kInt32), Of("Language", 400, T::kByte),
      Of("Protocol", 401, T::kByte),  Of("Hidden", 403, T::kFlag),    Text("SentBy", 405, 99),
      Of("FlagF", 506, T::kFlag),     Of("WhoFlag", 525, T::kFlag),   Text("DoorStartTime", 675, 8),
      Text("OnlineBaud", 684, 6),     Text("BaudStr", 691, 41),
  };
}

// The drop record: the caller's user record, the node's run-time flags inside it,
// and the node data after it.
std::vector<Field> DropFields() {
  std::vector<Field> f = UserFields();
  std::vector<Field> node = {
      Of("FlagS", 754, T::kFlag),      Of("FlagC", 755, T::kFlag),      Of("StatusLineOn", 756, T::kFlag),
      Of("CaptureOn", 757, T::kFlag),  Of("SysopFlagF", 758, T::kFlag), Of("ChatRequest", 760, T::kFlag),
      Text("Graphics", 761, 3),        Of("LocalOnly", 765, T::kFlag),  Of("Node1114", 1114, T::kInt32),
      Of("DropNode", 1118, T::kByte),  Of("Node1119", 1119, T::kByte),
  };
  f.insert(f.end(), node.begin(), node.end());
  return f;
}

// CONFIG.<node>. The protocol names are given for protocols 1 to 20: beyond them
// the table runs into the language directories.
std::vector<Field> ConfigFields() {
  return {
      Text("BoardName", 0, 30),          Text("SysopName", 31, 30),        Text("BoardLocation", 62, 50),
      Text("SystemDir", 113, 60),        Text("DataDir", 174, 255),        Text("NfoDir", 601, 121),
      Text("LogDir", 723, 121),          Of("IrqOverride", 845, T::kByte), Text("VectorOverride", 846, 3),
      Text("BaseOverride", 850, 5),      Of("CommDriver", 856, T::kByte),  Of("ComPort", 857, T::kByte),
      Of("ConnectSpeed", 858, T::kInt32), Of("Parity", 862, T::kChar),     Of("DataBits", 863, T::kByte),
      Of("StopBits", 864, T::kByte),     Text("HangupText", 938, 143),     Text("OffHookCommand", 1082, 255),
      Of("RingLights", 1532, T::kFlag),  Of("RingSound", 1533, T::kFlag),  Of("UseSxDoor", 1538, T::kFlag),
      Of("BlankerOn", 1541, T::kFlag),   Of("BlankDelay", 1542, T::kInt16),
      Of("StatusForeground", 1546, T::kByte), Of("StatusBackground", 1547, T::kByte),
      Of("StatusHighlight", 1548, T::kByte), Of("MonoDisplay", 1553, T::kFlag),
      Of("ConfNumByPosition", 1556, T::kFlag),
      Array("SysopMacros", 2313, T::kText, 65, 20, 66),
      Array("ProtocolNames", 4028 + 31, T::kText, 30, 20, 31),
      Array("LanguageDirs", 4643 + 61, T::kText, 60, 5, 61),
      Array("ScreenLines", 5317, T::kFlag, 0, 6, 1),
      Of("RingAlertOn", 5330, T::kFlag),
  };
}

// BBS<n>.DAT: the first record's totals.
std::vector<Field> StatsFields() {
  return {
      Of("StatCalls", 286, T::kInt32),    Of("StatUpFiles", 290, T::kInt32), Of("StatDownFiles", 294, T::kInt32),
      Of("StatUpBytes", 298, T::kInt32),  Of("StatDownBytes", 302, T::kInt32),
  };
}

// NODE.<node>, as the door writes it.
std::vector<Field> NodeFields() {
  return {
      Text("Handle", 0, 30),            Text("Location", 31, 30),       Of("Node1114", 62, T::kInt32),
      Of("ConnectSpeed", 66, T::kInt32), Of("WhoFlag", 70, T::kByte),    Of("Activity", 71, T::kByte),
      Text("ActivityText", 72, 20),     Of("TimeLeft", 93, T::kInt32),  Of("NodeInfo", 97, T::kInt32),
      Of("Conference", 101, T::kInt32), Of("Node1119", 105, T::kByte),
  };
}

const std::vector<RecordKind>& Kinds() {
  static const std::vector<RecordKind> kinds = {
      {"config", 10000, ConfigFields()}, {"drop", 1453, DropFields()}, {"users", 1000, UserFields()},
      {"stats", 350, StatsFields()},     {"node", 106, NodeFields()},
      // Entries of the string table; bbsfile reads and writes it as a whole (tools/string_table_json.h).
      {"strings", 256, {Text("Text", 0, 255)}},
  };
  return kinds;
}

// UTF-8 to CP437; false when a character has no CP437 glyph or the UTF-8 is bad.
bool ToCp437(const std::string& utf8, std::string* out) { return pc::Utf8ToCp437(utf8, out); }

Json ValueToJson(const Field& f, const uint8_t* rec, size_t at) {
  switch (f.type) {
    case T::kText: return pc::Cp437ToUtf8(GetText(rec, at, f.max));
    case T::kChar: return rec[at] == 0 ? std::string() : pc::Cp437ToUtf8(std::string(1, static_cast<char>(rec[at])));
    case T::kByte: return rec[at];
    case T::kFlag: return rec[at] != 0;
    case T::kInt16: return static_cast<int16_t>(GetUint16(rec, at));
    case T::kInt32: return GetInt32(rec, at);
    case T::kDouble: {
      double d = GetDouble(rec, at);
      // JSON has no NaN or infinity; such a value shows as null and reads back as 0.
      if (!std::isfinite(d)) return nullptr;
      return d;
    }
  }
  return nullptr;
}

bool WholeNumber(const Json& v, int64_t lo, int64_t hi, int64_t* out) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(hi)) return false;
      *out = static_cast<int64_t>(u);
      return true;
    }
    int64_t n = v.get<int64_t>();
    if (n < lo || n > hi) return false;
    *out = n;
    return true;
  }
  return false;
}

std::string TypeText(const Field& f) {
  switch (f.type) {
    case T::kText: return "a text of at most " + std::to_string(f.max) + " characters";
    case T::kChar: return "a text of at most one character";
    case T::kByte: return "a whole number from 0 to 255";
    case T::kFlag: return "true, false or a number from 0 to 255";
    case T::kInt16: return "a whole number from -32768 to 32767";
    case T::kInt32: return "a whole number from -2147483648 to 2147483647";
    case T::kDouble: return "a number";
  }
  return "";
}

// Stores one JSON value; false when it does not fit the field.
bool ValueFromJson(const Field& f, const Json& v, uint8_t* rec, size_t at) {
  int64_t n = 0;
  switch (f.type) {
    case T::kText:
    case T::kChar: {
      if (!v.is_string()) return false;
      std::string text;
      if (!ToCp437(v.get<std::string>(), &text)) return false;
      size_t max = f.type == T::kText ? f.max : 1;
      if (text.size() > max) return false;
      if (f.type == T::kChar) {
        rec[at] = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
      } else {
        PutText(rec, at, f.max, text);
      }
      return true;
    }
    case T::kByte:
      if (!WholeNumber(v, 0, 255, &n)) return false;
      rec[at] = static_cast<uint8_t>(n);
      return true;
    case T::kFlag:
      if (v.is_boolean()) {
        rec[at] = v.get<bool>() ? 1 : 0;
        return true;
      }
      if (!WholeNumber(v, 0, 255, &n)) return false;
      rec[at] = static_cast<uint8_t>(n);
      return true;
    case T::kInt16:
      if (!WholeNumber(v, -32768, 32767, &n)) return false;
      PutUint16(rec, at, static_cast<uint16_t>(static_cast<int16_t>(n)));
      return true;
    case T::kInt32:
      if (!WholeNumber(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), &n)) return false;
      PutInt32(rec, at, static_cast<int32_t>(n));
      return true;
    case T::kDouble:
      if (v.is_null()) {
        PutDouble(rec, at, 0.0);
        return true;
      }
      if (!v.is_number()) return false;
      PutDouble(rec, at, v.get<double>());
      return true;
  }
  return false;
}

// Why a value does not fit its field, for the message.
std::string Problem(const Field& f, const Json& v) {
  std::string text;
  if ((f.type == T::kText || f.type == T::kChar) && v.is_string() && !ToCp437(v.get<std::string>(), &text))
    return "holds a character that code page 437 does not have: " + v.dump();
  return "must be " + TypeText(f) + " (got " + v.dump() + ")";
}

}  // namespace

const RecordKind* FindKind(const std::string& name) {
  for (const RecordKind& k : Kinds())
    if (k.name == name) return &k;
  return nullptr;
}

std::string KindNames() {
  std::string s;
  for (const RecordKind& k : Kinds()) s += (s.empty() ? "" : ", ") + k.name;
  return s;
}

Json RecordToJson(const RecordKind& kind, const uint8_t* record) {
  Json out = Json::object();
  for (const Field& f : kind.fields) {
    if (f.count == 1) {
      out[f.name] = ValueToJson(f, record, f.offset);
      continue;
    }
    Json list = Json::array();
    for (int i = 0; i < f.count; ++i) list.push_back(ValueToJson(f, record, f.offset + f.stride * static_cast<size_t>(i)));
    out[f.name] = std::move(list);
  }
  return out;
}

bool JsonToRecord(const RecordKind& kind, const Json& in, const std::string& where, uint8_t* record,
                  std::string* error) {
  std::memset(record, 0, kind.size);
  if (!in.is_object()) {
    *error = where + ": expected a JSON object with the fields of a " + kind.name + " record";
    return false;
  }
  for (auto it = in.begin(); it != in.end(); ++it) {
    const Field* field = nullptr;
    for (const Field& f : kind.fields)
      if (f.name == it.key()) field = &f;
    if (field == nullptr) {
      *error = where + ": unknown field \"" + it.key() + "\" in a " + kind.name + " record";
      return false;
    }
    const Field& f = *field;
    const Json& v = it.value();
    if (f.count == 1) {
      if (!ValueFromJson(f, v, record, f.offset)) {
        *error = where + ": field \"" + f.name + "\" " + Problem(f, v);
        return false;
      }
      continue;
    }
    if (!v.is_array() || v.size() > static_cast<size_t>(f.count)) {
      *error = where + ": field \"" + f.name + "\" must be an array of at most " + std::to_string(f.count) +
               " values, each " + TypeText(f);
      return false;
    }
    for (size_t i = 0; i < v.size(); ++i) {
      if (!ValueFromJson(f, v[i], record, f.offset + f.stride * i)) {
        *error = where + ": field \"" + f.name + "\"[" + std::to_string(i) + "] " + Problem(f, v[i]);
        return false;
      }
    }
  }
  return true;
}

}  // namespace bbsfile
