#pragma once
// The bar queue: the orders still to prepare or hand over, their preparation moves, and the
// customers' call board read from the same rows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/fields.hpp"

namespace db {
class Connection;
}

namespace bar_queue {

using core::field;
using core::to_json;

struct BarItemDto {
    std::string name;
    std::int64_t quantity = 0;
    std::optional<std::string> modifiers;
    std::optional<std::string> note;

    static constexpr auto fields =
        std::tuple{field("name", &BarItemDto::name), field("quantity", &BarItemDto::quantity),
                   field("modifiers", &BarItemDto::modifiers), field("note", &BarItemDto::note)};
};

struct BarOrderDto {
    std::int64_t order_id = 0;
    std::string order_number;
    std::string created_at;
    std::string order_type;
    std::optional<std::string> table_label;
    std::optional<std::string> customer_name;
    std::optional<std::string> notes;
    std::string prep_status;
    std::optional<std::string> ready_at;
    std::vector<BarItemDto> items;
    std::optional<std::int64_t> shift_seq;

    static constexpr auto fields = std::tuple{field("orderId", &BarOrderDto::order_id),
                                              field("orderNumber", &BarOrderDto::order_number),
                                              field("createdAt", &BarOrderDto::created_at),
                                              field("orderType", &BarOrderDto::order_type),
                                              field("tableLabel", &BarOrderDto::table_label),
                                              field("customerName", &BarOrderDto::customer_name),
                                              field("notes", &BarOrderDto::notes),
                                              field("prepStatus", &BarOrderDto::prep_status),
                                              field("readyAt", &BarOrderDto::ready_at),
                                              field("items", &BarOrderDto::items),
                                              field("shiftSeq", &BarOrderDto::shift_seq)};
};

struct CallBoardEntryDto {
    std::int64_t order_id = 0;
    std::string number;
    std::optional<std::string> ready_at;

    static constexpr auto fields = std::tuple{field("orderId", &CallBoardEntryDto::order_id),
                                              field("number", &CallBoardEntryDto::number),
                                              field("readyAt", &CallBoardEntryDto::ready_at)};
};

struct CallBoardDto {
    std::vector<CallBoardEntryDto> preparing;
    std::vector<CallBoardEntryDto> ready;

    static constexpr auto fields = std::tuple{field("preparing", &CallBoardDto::preparing),
                                              field("ready", &CallBoardDto::ready)};
};

// NEW and READY orders of the last 12 hours that are not pending, cancelled or rejected,
// oldest first, at most 200, each with its lines in entry order.
std::vector<BarOrderDto> open_orders(db::Connection& conn);

// Moves one order to "NEW", "READY" or "SERVED" (exact words), from whatever it was.
void set_prep_status(db::Connection& conn, std::int64_t order_id, std::string_view status);

// The same orders as the queue, split: NEW oldest first, READY most recently readied first.
CallBoardDto call_board(db::Connection& conn);

}  // namespace bar_queue
