#pragma once
#include <QString>
#include <optional>

// Whether the operator's rights enable a drop-down entry of the main menu (by its object name);
// nothing when no right applies (the administrator, rights not loaded, an entry without a line).
std::optional<bool> MenuEntryRight(const QString &entryName);
