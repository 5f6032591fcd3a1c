// The item details panel in its side panel: it shows the grid's current item when the window's
// file-info timer says so, and lets go of an item the list no longer holds at once.

#include "ui/main/main_window.h"

#include <QAbstractItemModel>

#include "items/batch_list.h"
#include "ui/form_translation.h"
#include "ui/main/item_details.h"
#include "ui/main/items_list_helper.h"
#include "ui/main/side_panels.h"

namespace nmw {

void TNmwrMain::BuildItemDetailsPanel()
{
    ItemDetails = new TfrmItemDetails;
    // Made after the window's captions were translated: it takes its own.
    TranslateForm(*ItemDetails);
    SidePanels->SetPanelContent(TSidePanel::Details, ItemDetails);
    OnShowItemDetails = [this](TRenInfo* item) {
        if (ItemDetails != nullptr)
            ItemDetails->SetItem(item);
    };
    // The shown item may have left the list (cleared, removed, renamed away): the panel must not
    // keep it until the timer shows the next one.
    // The pointer is only compared, never followed: the item may be gone already.
    connect(GridModel, &QAbstractItemModel::modelReset, ItemDetails, [this] {
        const TRenInfo* shown = ItemDetails->Item();
        if (shown == nullptr)
            return;
        const std::size_t count = CurrentList != nullptr ? CurrentList->Count() : 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (&CurrentList->GetItem(i) == shown)
                return;
        }
        ItemDetails->SetItem(nullptr);
    });
}

} // namespace nmw
