// The built-in type table: the OIDs the client names without asking the
// server, each with its pg_type.typname. Sorted by OID for binary search.
#include <pgsq/type_names.hpp>

#include <algorithm>
#include <array>

namespace velmorine::pgsq {
namespace {

// Turns PostgreSQL type OIDs into type names without a round trip to the server. builtin_type_name
// searches a constant table, and its nullopt tells simple_query.cpp that the name has to come from
// the connection's cache or a pg_type lookup. pg_type_name is the last step: it takes columns
// whose types are already settled, as a table OID or as a looked-up name, and writes each out as
// plain text. Nothing here changes at run time, so there is no state to share or order to keep.
struct TypeRow {
  std::uint32_t oid;
  // Views a string literal, which lives as long as the program, so builtin_type_name can hand it
  // out without a copy.
  std::string_view name;
};

// The size is written out and must move with the rows. Too many rows do not compile, but too few
// leave rows with OID 0 at the end, which breaks the ascending order the binary search depends on.
// A new row goes in at its sorted place. By PostgreSQL's convention a leading underscore marks an
// array type: 23 is int4 and 1007, _int4, is its array.
constexpr std::array<TypeRow, 174> kBuiltinTypes{{
    {16, "bool"},
    {17, "bytea"},
    {18, "char"},
    {19, "name"},
    {20, "int8"},
    {21, "int2"},
    {22, "int2vector"},
    {23, "int4"},
    {24, "regproc"},
    {25, "text"},
    {26, "oid"},
    {27, "tid"},
    {28, "xid"},
    {29, "cid"},
    {30, "oidvector"},
    {114, "json"},
    {142, "xml"},
    {143, "_xml"},
    {199, "_json"},
    {269, "table_am_handler"},
    {271, "_xid8"},
    {325, "index_am_handler"},
    {600, "point"},
    {601, "lseg"},
    {602, "path"},
    {603, "box"},
    {604, "polygon"},
    {628, "line"},
    {629, "_line"},
    {650, "cidr"},
    {651, "_cidr"},
    {700, "float4"},
    {701, "float8"},
    {705, "unknown"},
    {718, "circle"},
    {719, "_circle"},
    {774, "macaddr8"},
    {775, "_macaddr8"},
    {790, "money"},
    {791, "_money"},
    {829, "macaddr"},
    {869, "inet"},
    {1000, "_bool"},
    {1001, "_bytea"},
    {1002, "_char"},
    {1003, "_name"},
    {1005, "_int2"},
    {1006, "_int2vector"},
    {1007, "_int4"},
    {1008, "_regproc"},
    {1009, "_text"},
    {1010, "_tid"},
    {1011, "_xid"},
    {1012, "_cid"},
    {1013, "_oidvector"},
    {1014, "_bpchar"},
    {1015, "_varchar"},
    {1016, "_int8"},
    {1017, "_point"},
    {1018, "_lseg"},
    {1019, "_path"},
    {1020, "_box"},
    {1021, "_float4"},
    {1022, "_float8"},
    {1027, "_polygon"},
    {1028, "_oid"},
    {1033, "aclitem"},
    {1034, "_aclitem"},
    {1040, "_macaddr"},
    {1041, "_inet"},
    {1042, "bpchar"},
    {1043, "varchar"},
    {1082, "date"},
    {1083, "time"},
    {1114, "timestamp"},
    {1115, "_timestamp"},
    {1182, "_date"},
    {1183, "_time"},
    {1184, "timestamptz"},
    {1185, "_timestamptz"},
    {1186, "interval"},
    {1187, "_interval"},
    {1231, "_numeric"},
    {1263, "_cstring"},
    {1266, "timetz"},
    {1270, "_timetz"},
    {1560, "bit"},
    {1561, "_bit"},
    {1562, "varbit"},
    {1563, "_varbit"},
    {1700, "numeric"},
    {1790, "refcursor"},
    {2201, "_refcursor"},
    {2202, "regprocedure"},
    {2203, "regoper"},
    {2204, "regoperator"},
    {2205, "regclass"},
    {2206, "regtype"},
    {2207, "_regprocedure"},
    {2208, "_regoper"},
    {2209, "_regoperator"},
    {2210, "_regclass"},
    {2211, "_regtype"},
    {2249, "record"},
    {2275, "cstring"},
    {2276, "any"},
    {2277, "anyarray"},
    {2278, "void"},
    {2279, "trigger"},
    {2280, "language_handler"},
    {2281, "internal"},
    {2283, "anyelement"},
    {2287, "_record"},
    {2776, "anynonarray"},
    {2949, "_txid_snapshot"},
    {2950, "uuid"},
    {2951, "_uuid"},
    {2970, "txid_snapshot"},
    {3115, "fdw_handler"},
    {3310, "tsm_handler"},
    {3500, "anyenum"},
    {3614, "tsvector"},
    {3615, "tsquery"},
    {3642, "gtsvector"},
    {3643, "_tsvector"},
    {3644, "_gtsvector"},
    {3645, "_tsquery"},
    {3734, "regconfig"},
    {3735, "_regconfig"},
    {3769, "regdictionary"},
    {3770, "_regdictionary"},
    {3802, "jsonb"},
    {3807, "_jsonb"},
    {3831, "anyrange"},
    {3838, "event_trigger"},
    {3904, "int4range"},
    {3905, "_int4range"},
    {3906, "numrange"},
    {3907, "_numrange"},
    {3908, "tsrange"},
    {3909, "_tsrange"},
    {3910, "tstzrange"},
    {3911, "_tstzrange"},
    {3912, "daterange"},
    {3913, "_daterange"},
    {3926, "int8range"},
    {3927, "_int8range"},
    {4072, "jsonpath"},
    {4073, "_jsonpath"},
    {4089, "regnamespace"},
    {4090, "_regnamespace"},
    {4096, "regrole"},
    {4097, "_regrole"},
    {4191, "regcollation"},
    {4192, "_regcollation"},
    {4451, "int4multirange"},
    {4532, "nummultirange"},
    {4533, "tsmultirange"},
    {4534, "tstzmultirange"},
    {4535, "datemultirange"},
    {4536, "int8multirange"},
    {4537, "anymultirange"},
    {4538, "anycompatiblemultirange"},
    {5069, "xid8"},
    {5077, "anycompatible"},
    {5078, "anycompatiblearray"},
    {5079, "anycompatiblenonarray"},
    {5080, "anycompatiblerange"},
    {6150, "_int4multirange"},
    {6151, "_nummultirange"},
    {6152, "_tsmultirange"},
    {6153, "_tstzmultirange"},
    {6155, "_datemultirange"},
    {6157, "_int8multirange"},
}};

}  // namespace

// Finds the first row whose OID is not below the one asked for, in about eight comparisons for 174
// rows, then checks that it is an exact match. For 23 it lands on int4 and returns that. For 31 it
// lands on 114, json, which differs, so the answer is nullopt.
std::optional<std::string_view> builtin_type_name(std::uint32_t oid) {
  auto it = std::lower_bound(kBuiltinTypes.begin(), kBuiltinTypes.end(), oid,
                             [](const TypeRow& row, std::uint32_t o) { return row.oid < o; });
  // The end test has to come first: an OID above 6157 yields end(), which must not be
  // dereferenced.
  if (it == kBuiltinTypes.end() || it->oid != oid) return std::nullopt;
  return it->name;
}

std::size_t builtin_type_count() { return kBuiltinTypes.size(); }

// Uses up its argument: names are moved out of the columns, and the result keeps their order and
// number. A column of Known 23 gets the datatype int4, while a Named one gets its stored name
// unchanged, which is empty when the pg_type lookup found no row.
std::vector<cell::QueryColumn> pg_type_name(std::vector<PgColumn> columns) {
  std::vector<cell::QueryColumn> out;
  out.reserve(columns.size());
  for (auto& c : columns) {
    std::string datatype;
    if (auto* known = std::get_if<PgColumnType::Known>(&c.type.value)) {
      // The fallback gives an empty datatype for an OID outside the table. named_column makes a
      // type Known only after finding it there, so its columns do not reach the fallback.
      datatype = std::string(builtin_type_name(known->oid).value_or(""));
    } else {
      // std::get throws std::bad_variant_access if the value holds something other than Named, so
      // a further alternative in PgColumnType would need its own branch before this one.
      datatype = std::move(std::get<PgColumnType::Named>(c.type.value).name);
    }
    out.push_back(cell::QueryColumn{std::move(c.name), std::move(datatype)});
  }
  return out;
}

}  // namespace velmorine::pgsq
