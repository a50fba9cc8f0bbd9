// The one check every tree from outside passes before anything of it reaches a store or the
// disk: exchange files, clipboard blocks and merge sources. Their names become directories and
// cache files.
#pragma once
#include "halvex/tree.h"

namespace qvs {

// What an incoming tree claims to be.
enum class Incoming {
  MarketFile,   // ".Kelm#Market": root "DIRerididad", value "Market-OHLCvs", market nodes
  OHLCvsFile,   // ".Kelm#OHLCvs": root "DIRerididad", value "Market-Folder-OHLCvs"
  DatasetFile,  // ".Kelm#Dataset", ".Kelm#Shades", ".Kelm#Shadeset": root "Kelmws", value "ZURezav"
  Clipboard,    // "ZURezavCBFormat": root "QVStore"
  MergeSource,  // ".Kelmpds": any root, read only
};

// Deepest nesting below the root an incoming tree may have (a market, folders, a data set and its
// year, month and day nodes fit many times over).
inline constexpr int kIncomingDepth = 48;

// Refuses (throws a Zypevent*, module given) a tree whose root name or value is not that of its
// kind, whose market file holds anything but markets, any of whose names could not be one part
// of a path, which holds two siblings whose names differ only in letter case (they would share
// one file), or which is nested deeper than kIncomingDepth. Nothing is changed.
void ValidateIncomingTree(const QevmsgField& root, Incoming kind, const wchar_t* module);

}  // namespace qvs
