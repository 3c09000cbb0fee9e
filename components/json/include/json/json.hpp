// Everything of the JSON component in one include:
//   value.hpp        the value model (Value, Kind, Array, Object, Member)
//   text_reader.hpp  parse(), the TextReader cursor, Number
//   write.hpp        compact and pretty writers, string and float text
//   describe.hpp     descriptions of found values for error texts
//   error.hpp        json::Error and the reading-error builders
//   typed.hpp        from_json / from_value / from_content / to_json
//   record.hpp       declaring records (Schema<T> : Record<T>)
//   enums.hpp        declaring plain and tagged enums
//   cell_text.hpp    pretty cell text, bytes from a JSON array
#pragma once

#include <json/cell_text.hpp>
#include <json/describe.hpp>
#include <json/error.hpp>
#include <json/text_reader.hpp>
#include <json/typed.hpp>
#include <json/value.hpp>
#include <json/write.hpp>
