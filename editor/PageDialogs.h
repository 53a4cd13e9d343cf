#pragma once

class BriskoProcess;
class CBackPage;
class CCModalPanel;

// The two modal dialogs of the main page. Each returns the panel for the caller to make the page
// manager's modal panel; only the page manager deletes it.

// Where, under which tag and under which name the edited preset is stored: the slot menu, the
// tag and name fields (Param::StoreSlot, StoreTag, StoreName), OK (CmdStoreOk) and Cancel
// (CmdStoreCancel).
CCModalPanel* CreateStorePresetDialog(CBackPage* page, BriskoProcess* process);
// The bar (Param::ProgressBar) that moves while the full backup is saved or restored.
CCModalPanel* CreateProgressDialog(CBackPage* page);
