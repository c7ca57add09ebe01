// Writes the reference of the natives as Markdown: the built-in library of the
// script runtime, then the library "API" family by family, exactly as the
// registration fills them. Everything printed comes from the registered
// entries; the tables give argument counts, not argument types.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "api/core/register_all_natives.h"
#include "foundation/containers/qen_hash_table.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/script_types.h"

namespace {

struct Family {
  std::string name;
  std::vector<std::string> functions, constants, classes;  // Markdown rows
};

std::string Text(const QEN_String& s) { return s.GetText() ? s.GetText() : ""; }

// "Register<X>Natives" is family X.
std::string FamilyName(const char* step) {
  std::string name = step;
  if (name.rfind("Register", 0) == 0 && name.size() > 15 && name.compare(name.size() - 7, 7, "Natives") == 0)
    return name.substr(8, name.size() - 15);
  return name;
}

std::string Arguments(uint32_t min_args, uint32_t max_args) {
  if (max_args == NATIVE_ANY_ARGUMENTS) return std::to_string(min_args) + " or more";
  if (min_args == max_args) return std::to_string(min_args);
  return std::to_string(min_args) + " to " + std::to_string(max_args);
}

std::string TypeText(const QEN_ScriptType& type) {
  QEN_String out;
  type.ToText(out);
  const std::string text = Text(out);
  return text.empty() ? "(type " + std::to_string(type.type_code) + ")" : text;
}

std::string ConstantValue(QEN_ScriptObjectProperty* c) {
  char buffer[64];
  // The C library may print a NaN with a sign; the reference reads the same everywhere.
  const bool nan = (c->GetType() == TYPE_FLOAT || c->GetType() == TYPE_DOUBLE) && std::isnan(c->GetDouble());
  if (nan) return "nan";
  switch (c->GetType()) {
    case TYPE_FLOAT: std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(c->GetFloat())); return buffer;
    case TYPE_DOUBLE: std::snprintf(buffer, sizeof buffer, "%.17g", c->GetDouble()); return buffer;
    case TYPE_STRING: {
      QEN_String s;
      return "\"" + Text(c->GetString(s)) + "\"";
    }
    default: return std::to_string(c->GetInt());
  }
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return s;
}

// Rows sorted by name, without regard to case (the library ignores it).
void SortRows(std::vector<std::string>* rows) {
  std::stable_sort(rows->begin(), rows->end(),
                   [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
}

// Adds to family the entries of library that the earlier steps had not added.
class Walker {
 public:
  explicit Walker(NativeLibrary* library) : library_(library) {}

  void Step(const char* step) {
    Family family;
    family.name = FamilyName(step);
    const QEN_HashTable& functions = library_->GetFunctions();
    for (uint32_t i = 0; i < functions.GetCount(); ++i) {
      QEN_HashEntry* entry = functions.GetEntryAt(i);
      if (!seen_.insert(entry->value).second) continue;
      auto* f = static_cast<NativeFunction*>(entry->value);
      std::string notes;
      if (f->kind == NATIVE_KIND_PURE) notes = "pure";
      if (f->debug) notes += notes.empty() ? "debug" : ", debug";
      family.functions.push_back("| `" + Text(entry->key) + "` | " + Arguments(f->min_args, f->max_args) + " | " +
                                 TypeText(f->return_type) + " | " + notes + " |");
    }
    const QEN_HashTable& constants = library_->GetConstants();
    for (uint32_t i = 0; i < constants.GetCount(); ++i) {
      QEN_HashEntry* entry = constants.GetEntryAt(i);
      if (!seen_.insert(entry->value).second) continue;
      family.constants.push_back("| `" + Text(entry->key) + "` | " +
                                 ConstantValue(static_cast<QEN_ScriptObjectProperty*>(entry->value)) + " |");
    }
    const QEN_HashTable& classes = library_->GetClasses();
    for (uint32_t i = 0; i < classes.GetCount(); ++i) {
      QEN_HashEntry* entry = classes.GetEntryAt(i);
      if (!seen_.insert(entry->value).second) continue;
      auto* c = static_cast<NativeClass*>(entry->value);
      std::string bases, properties;
      for (uint32_t b = 0; b < c->GetBaseCount(); ++b)
        if (NativeClass* base = c->GetBase(b)) bases += (bases.empty() ? "`" : ", `") + Text(base->GetName()) + "`";
      for (uint32_t p = 0; p < c->GetPropertyCount(); ++p) {
        NativeProperty* property = c->GetProperty(p);
        if (!property) continue;
        properties += (properties.empty() ? "" : ", ") + Text(property->name);
        const std::string getter = Text(property->getter), setter = Text(property->setter);
        if (!getter.empty() || !setter.empty())
          properties += " (" + (getter.empty() ? std::string("-") : getter) + " / " +
                        (setter.empty() ? std::string("-") : setter) + ")";
      }
      family.classes.push_back("| `" + Text(c->GetName()) + "` | " + std::to_string(c->GetClassId()) + " | " + bases +
                               " | " + std::to_string(c->GetMethodCount()) + " | " + properties + " |");
    }
    SortRows(&family.functions);
    SortRows(&family.constants);
    SortRows(&family.classes);
    if (!family.functions.empty() || !family.constants.empty() || !family.classes.empty())
      families_.push_back(std::move(family));
  }

  std::vector<Family>& Families() { return families_; }

 private:
  NativeLibrary* library_;
  std::set<void*> seen_;
  std::vector<Family> families_;
};

void WriteFamily(FILE* out, const Family& family) {
  std::fprintf(out, "\n## %s\n", family.name.c_str());
  if (!family.functions.empty()) {
    std::fprintf(out, "\n| native | arguments | result | flags |\n|---|---|---|---|\n");
    for (const std::string& row : family.functions) std::fprintf(out, "%s\n", row.c_str());
  }
  if (!family.constants.empty()) {
    std::fprintf(out, "\n| constant | value |\n|---|---|\n");
    for (const std::string& row : family.constants) std::fprintf(out, "%s\n", row.c_str());
  }
  if (!family.classes.empty()) {
    std::fprintf(out, "\n| class | id | bases | methods | properties (getter / setter) |\n|---|---|---|---|---|\n");
    for (const std::string& row : family.classes) std::fprintf(out, "%s\n", row.c_str());
  }
}

void StepCallback(const char* family, void* user) { static_cast<Walker*>(user)->Step(family); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.md\n", argv[0]);
    return 2;
  }
  QEN_Script script;
  script.Init();
  std::vector<Family> families;
  {
    // The built-in library the runtime attaches to every script.
    NativeLibrary* builtin = script.GetLibraryCount() > 0 ? script.GetLibrary(0) : nullptr;
    if (builtin) {
      Walker walker(builtin);
      walker.Step("Built-in");
      for (Family& f : walker.Families()) families.push_back(std::move(f));
    }
    NativeLibrary api(&script);
    Walker walker(&api);
    RegisterAllNatives(&api, 0, StepCallback, &walker);
    for (Family& f : walker.Families()) families.push_back(std::move(f));
  }
  script.Release();

  size_t functions = 0, constants = 0, classes = 0;
  for (const Family& f : families) {
    functions += f.functions.size();
    constants += f.constants.size();
    classes += f.classes.size();
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "# Natives\n\n"
               "Generated by `scripts/natives-reference` from the registration tables; do not edit by hand.\n\n"
               "Families come in registration order: first the built-in library every script has, then the\n"
               "library \"API\". A family lists the entries it adds; a name registered again later stays with\n"
               "the first family. Names ignore case. The tables give each native the number of arguments\n"
               "it accepts and its result type; they record no argument types. A class's methods are the\n"
               "natives named `Class_Method`. The debug define `__DEBUG__` exists only while script\n"
               "debugging is on and is left out.\n\n"
               "%zu natives, %zu constants and %zu classes in %zu families.\n",
               functions, constants, classes, families.size());
  for (const Family& f : families) WriteFamily(out, f);
  return std::fclose(out) == 0 ? 0 : 1;
}
