// Replies as the Client reads them: the model's records and the store's
// grants written in their wire form. The replies' counterpart of
// validation/requests.h: only this file knows the replies' member names.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/accounts.h"
#include "model/feed.h"
#include "model/pairings.h"
#include "model/teams.h"
#include "storage/object_store.h"

namespace vemtra::service::api::replies {

using Json = nlohmann::json;

// {token, user:{id, email}}
Json signed_in(const model::SignedIn& session);
// AccountInfo: {user, e2ee:{keyId, publicKey, legacy}, teams, settings}
Json account(const model::AccountInfo& info);
// {url}
Json web_link(const std::string& url);

// {clip}: one ClipRecord
Json clip(const model::ClipRecord& record);
// {clips}
Json clips(const std::vector<model::ClipRecord>& records);
// ClipPage: {clips, rev, nextCursor, pairings}
Json clip_page(const model::ClipPage& page);
// ChangePage: {changes, rev, hasMore, pairings}; a tombstone is {id, deleted, rev}
Json change_page(const model::ChangePage& page);
// {url, expiresAt}
Json file_link(const storage::FileLink& link);

// {mode: "single", url, headers, key} or {mode: "multipart", key, uploadId,
// partSize, partCount}
Json upload_grant(const storage::UploadGrant& grant);
// {parts: [{partNumber, url}]}
Json part_urls(const std::vector<storage::PartUrl>& urls);

// {id} of a new pairing request
Json pairing_started(const std::string& id);
// PairingView
Json pairing_view(const model::PairingView& view);
// {teams: [TeamKeyState]}
Json team_keys(const std::vector<model::TeamKeyState>& teams);

}  // namespace vemtra::service::api::replies
