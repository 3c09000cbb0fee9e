#include <json/value.hpp>

#include <algorithm>

namespace velmorine::json {

namespace {

bool has_nested_content(const Value& v) {
  if (v.is_array()) {
    for (const Value& e : v.as_array())
      if ((e.is_array() && !e.as_array().empty()) || (e.is_object() && !e.as_object().empty())) return true;
  } else if (v.is_object()) {
    for (const Member& m : v.as_object())
      if ((m.value.is_array() && !m.value.as_array().empty()) ||
          (m.value.is_object() && !m.value.as_object().empty()))
        return true;
  }
  return false;
}

// Moves the children of `v` to `pending`, leaving `v` without nested content.
void take_children(Value& v, std::vector<Value>& pending) {
  if (v.is_array()) {
    for (Value& e : v.as_array())
      if (e.is_array() || e.is_object()) pending.push_back(std::move(e));
    v.as_array().clear();
  } else if (v.is_object()) {
    for (Member& m : v.as_object())
      if (m.value.is_array() || m.value.is_object()) pending.push_back(std::move(m.value));
    v.as_object().clear();
  }
}

}  // namespace

// Containers are emptied child by child onto a heap list, so a value nested
// thousands deep is released without one stack frame per level.
void Value::release_deep() noexcept {
  if (!has_nested_content(*this)) return;
  try {
    std::vector<Value> pending;
    take_children(*this, pending);
    while (!pending.empty()) {
      Value v = std::move(pending.back());
      pending.pop_back();
      take_children(v, pending);
    }
  } catch (...) {
    // Out of memory for the list: plain destruction, which recurses.
  }
}

namespace {
// Containers nested up to this depth are released by plain recursion, which
// is the fast path; deeper ones hand their children to a heap list.
constexpr int recursive_release_limit = 64;
thread_local int release_depth = 0;
}  // namespace

Value::~Value() {
  if (data_.index() < static_cast<std::size_t>(Kind::Array)) return;
  if (release_depth >= recursive_release_limit) {
    release_deep();
    return;
  }
  ++release_depth;
  if (auto* a = std::get_if<Array>(&data_))
    a->clear();
  else
    std::get<Object>(data_).clear();
  --release_depth;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    Value old(std::move(*this));
    data_ = std::move(other.data_);
  }
  return *this;
}

double Value::as_double() const {
  switch (kind()) {
    case Kind::Unsigned: return static_cast<double>(as_unsigned());
    case Kind::Negative: return static_cast<double>(as_negative());
    case Kind::Float: return as_float();
    default: return 0.0;
  }
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& o = as_object();
  for (auto it = o.rbegin(); it != o.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

const std::string* Value::find_string(std::string_view key) const {
  const Value* v = find(key);
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value&>(*this).find(key));
}

bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

void sort_members(Object& object) {
  if (object.size() < 2) return;
  if (std::adjacent_find(object.begin(), object.end(),
                         [](const Member& a, const Member& b) { return !(a.key < b.key); }) == object.end())
    return;  // already strictly ascending: nothing to sort or drop
  std::stable_sort(object.begin(), object.end(),
                   [](const Member& a, const Member& b) { return a.key < b.key; });
  // Among equal keys the stable sort keeps text order; the last one wins.
  std::size_t out = 0;
  for (std::size_t i = 0; i < object.size(); ++i) {
    if (out > 0 && object[out - 1].key == object[i].key) {
      object[out - 1].value = std::move(object[i].value);
    } else {
      if (out != i) object[out] = std::move(object[i]);
      ++out;
    }
  }
  object.resize(out);
}

void sort_members_keeping_repeats(Object& object) {
  if (object.size() < 2) return;
  std::stable_sort(object.begin(), object.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
}

void sort_members_deep(Value& value) {
  std::vector<Value*> pending{&value};
  while (!pending.empty()) {
    Value* v = pending.back();
    pending.pop_back();
    if (v->is_array()) {
      for (Value& e : v->as_array()) pending.push_back(&e);
    } else if (v->is_object()) {
      sort_members(v->as_object());
      for (Member& m : v->as_object()) pending.push_back(&m.value);
    }
  }
}

}  // namespace velmorine::json
