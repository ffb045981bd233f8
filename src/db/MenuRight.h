#pragma once
#include <QString>
#include <optional>

// Whether the operator's rights enable a drop-down entry of the main menu (by its object name);
// nothing when no right applies (the administrator, rights not loaded, an entry without a line).
std::optional<bool> MenuEntryRight(const QString &entryName);

// Whether the operator's rights enable a control of the work page that a main-menu entry opens
// ("btnClass" of "mmSpInfo"); nothing when no right applies, as above.
std::optional<bool> PageControlRight(const QString &entryName, const QString &controlName);
