// The substance factory: a row of SubstanceTable to a new object of its
// fluid family, and rebinding a call's object to a substance named at run time.
//
// Each built-in row is served by a class (the fixed mapping of rows 0..64;
// several rows share a class, for example Steam, Steam_NBS and R718). The
// families register the constructors of their classes by class name when the
// program's parts are installed (shell/engine_parts.cpp). A row whose class no
// family has registered yet gets an object that answers every property with
// the error "<name> properties are not available in this version of KAV."
#pragma once

#include "properties/substance.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kav {

// Makes a new object of a family for a SubstanceTable row (the user classes
// read the row's file through it). Returns nullptr only when memory runs out.
// May leave an error or a warning (negative number) in ErrorState.
using SubstanceConstructor = TSubstance* (*)(std::int32_t row);

// Registers the constructor of a class: "TSubstance", "TIdealGas",
// "TIdealGasCH4", ..., "TMoistAir", "TWater", "TSteamNBS", "TRefrigerantR11",
// ..., "THelmholtzSteam", ..., and the user classes "TUserIdealGas" (rows
// from 65 of kind 1) and "TUserRefrigerant" (kind 2 or -2). A later
// registration of a class replaces the earlier one. False for a class name
// the factory does not know.
bool RegisterSubstanceClass(std::string_view className, SubstanceConstructor make);
// Forgets every registration (tests).
void ClearSubstanceClasses();

// The class that serves a row: the fixed name for rows 0..64, the user class
// by the row's Kind for rows 65..140; empty outside the table.
std::string SubstanceClassName(std::int32_t row);

// A new object of the row's class with SubstanceNo := row, HelpId := the
// row's HelpContext for rows below 65 (else 0) and Next := none; the other
// head fields are the caller's to fill. nullptr (error 75) when memory runs
// out. A constructor's error or warning stays in ErrorState.
TSubstance* CreateSubstanceObject(std::int32_t row);

// Rebinds a call when the substance value passed at run time (StringValueList
// index s) differs from the node's NameIndex: the upper-cased text of s is
// looked up among rows 1..SubstanceCount; a new object of that row takes the
// old one's place in the list whose head is listHead (NameIndex := s;
// ArgCount, Indicators, Opcode, ValidateOnly, CodePosition and Next copied),
// the old object is freed and node becomes the new one. Errors: 29 (no such
// substance, %%1 the upper-case name), 353 (node not in the list; node stays).
void BindSubstanceByName(std::int32_t s, TPropertyCallNode*& listHead, TSubstance*& node);

// Frees every object of a property-call list and empties the head.
void DisposePropertyCallList(TPropertyCallNode*& head);
// Copies a property-call list: a new object of each node's row with the
// node's head copied over it and the links made anew. nullptr for an empty
// list; on failure the copied part is freed, nullptr returned and the error set.
TPropertyCallNode* CopyPropertyCallList(const TPropertyCallNode* list);

} // namespace kav
