#pragma once
// Creation of the suite's components. Here the components are this program's own implementations, so
// there is nothing to register; what stays is the check that the installed copy's version (its
// "LASTVER.INI") is the one recorded at the last registration, and the record of it.

#include <functional>
#include <memory>
#include <string>

#include "environment/environment.h"

namespace xfr {

struct ComponentPlace {
  std::string library_file;    // "Fnv.Framework.Base.Serv_InteropZezedeZur.dll"
  std::string class_name;      // "Serv_InteropZezedeZur.ComPrint"
  std::string procedure_name;  // named in the reinstall advice
  std::string drive;           // "C:"
  std::string folder;          // "\KORA-STD\ZezedeZur"
  std::string registry_name;   // "ZezedeZur_Serv_InteropZezedeZur"
};

// Whether the suite keeps one database per office, for the services that run before any database
// connection exists: the suite's menu leaves "Corbelan/FennMenuLogon.xml" in the folder $LOCALAPPDATA names.
bool DbUnicoBeforeConnection();

// Compares the version of drive + folder + "\LASTVER.INI" with the one recorded in the registry and
// records it when they differ. True when the component may be created (also when the installation has
// no version file: then there is nothing to compare).
bool CheckComponentVersion(Environment& env, const ComponentPlace& place, bool db_unico);

// "1.2.10.0" against "1.2.10": compared part by part at the dots, each part as a number.
bool SameVersion(const std::string& a, const std::string& b);

// Shows "Errore in creazione " + class + CR LF + number + " " + description (error icon).
void ShowCreationError(Environment& env, const ComponentPlace& place, long number, const std::string& description);

// The check, then the factory; nothing (with the creation error shown) when the factory gives nothing.
template <class T>
std::unique_ptr<T> CreateComponent(Environment& env, const ComponentPlace& place, bool db_unico,
                                   const std::function<std::unique_ptr<T>()>& make) {
  if (!CheckComponentVersion(env, place, db_unico)) return nullptr;
  std::unique_ptr<T> component = make();
  if (component == nullptr) ShowCreationError(env, place, 429, "componente non disponibile");
  return component;
}

}  // namespace xfr
