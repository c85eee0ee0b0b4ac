// The cloud shelf area of the local book service, per signed-in account
// (by the "user_id" and "token" cookies). Book types are "0", "1", "3".
//
//   GET  /sync/shelf          ?data={"<type>": {"offset", "count", "t"}}:
//        per type, the entries stamped after "t", in (server time, id)
//        order, "count" of them from "offset"; {"more", "books", "version"}
//   POST /sync/shelf          field "data": {"update_group": {type: [..]},
//        "delete_from_shelf": {type: [..]}, "base": {type: version}}; a base
//        that is not the type's version answers code 209 and changes
//        nothing; else a later "client_change_time" wins (ties keep), is
//        stamped with the server's time, and each type pushed gets
//        version + 1: {type: {"version", "server_change_time"}}
//   GET  /sync/history        ?data={"<type>": n}: the newest n (at most
//        200) reading times of each type
//   POST /sync/history        field "data": {"added": {type: [{"book_id",
//        "client_read_time"}]}, "deleted": {type: [ids]}}
//   GET  /sync/group/history  ?data={type: [ids]}: the group last known of
//        each book that had one
//
// Answers are JSON {"code", "data"}; code 1 a bad request, 3 no session.
// Numbers are read from numbers or decimal texts; an entry with a wrong
// type is skipped.
#pragma once

class ServiceCore;

namespace CloudShelfRoutes {

constexpr int kBadRequest = 1;
constexpr int kNoSession = 3;
constexpr int kStaleBase = 209;

void install(ServiceCore& service);

}  // namespace CloudShelfRoutes
