/*
 * Declares the chat endpoints as free functions that share one signature, so a single function
 * pointer type can refer to whichever is bound to a path. Handlers carry no state of their own:
 * the database, platform hooks and flood limiters arrive through the Context, and the call's input
 * through the Request. The Context is passed by reference because its limiters count across
 * request threads; a copy would count separately. Nested namespaces keep repeated names such as
 * list, create and remove apart, so a binding has to name the group too.
 */
#pragma once
// Route handlers of the chat domain, one group per file; routes.cpp binds
// them to paths. Each handler checks the caller's rights before anything else.
#include "chat/context.h"
#include "http/message.h"

namespace vesmoro::chat {

using http::HandlerResult;
using http::Request;
using Handler = HandlerResult (*)(Context&, Request&);

namespace servers {
HandlerResult list(Context&, Request&);
HandlerResult get(Context&, Request&);
HandlerResult create(Context&, Request&);
HandlerResult update(Context&, Request&);
HandlerResult setVanity(Context&, Request&);
HandlerResult remove(Context&, Request&);
HandlerResult leave(Context&, Request&);
HandlerResult setNickname(Context&, Request&);
// Icons and backgrounds are uploaded in two calls: the session call starts an upload of that kind,
// and the complete call then names the stored object by its key. The kind must agree in both,
// since findUpload checks the object against it.
HandlerResult iconSession(Context&, Request&);
HandlerResult iconComplete(Context&, Request&);
HandlerResult iconDelete(Context&, Request&);
HandlerResult backgroundSession(Context&, Request&);
HandlerResult backgroundComplete(Context&, Request&);
HandlerResult backgroundDelete(Context&, Request&);
HandlerResult members(Context&, Request&);
HandlerResult directory(Context&, Request&);
HandlerResult readStates(Context&, Request&);
HandlerResult voiceState(Context&, Request&);
}  // namespace servers

namespace channels {
HandlerResult list(Context&, Request&);
HandlerResult create(Context&, Request&);
HandlerResult update(Context&, Request&);
HandlerResult remove(Context&, Request&);
HandlerResult categories(Context&, Request&);
HandlerResult createCategory(Context&, Request&);
HandlerResult updateCategory(Context&, Request&);
HandlerResult removeCategory(Context&, Request&);
HandlerResult layout(Context&, Request&);
HandlerResult channelRules(Context&, Request&);
HandlerResult replaceChannelRules(Context&, Request&);
HandlerResult categoryRules(Context&, Request&);
HandlerResult replaceCategoryRules(Context&, Request&);
HandlerResult updateReadState(Context&, Request&);
}  // namespace channels

namespace roles {
HandlerResult list(Context&, Request&);
HandlerResult create(Context&, Request&);
HandlerResult update(Context&, Request&);
HandlerResult remove(Context&, Request&);
HandlerResult order(Context&, Request&);
HandlerResult memberRoles(Context&, Request&);
}  // namespace roles

namespace messages {
HandlerResult page(Context&, Request&);
HandlerResult context(Context&, Request&);
// Also the final call for attachments: files uploaded through attachmentSession are named here by
// object key.
HandlerResult send(Context&, Request&);
HandlerResult edit(Context&, Request&);
HandlerResult remove(Context&, Request&);
HandlerResult revisions(Context&, Request&);
HandlerResult pins(Context&, Request&);
HandlerResult pin(Context&, Request&);
HandlerResult unpin(Context&, Request&);
HandlerResult search(Context&, Request&);
HandlerResult forward(Context&, Request&);
HandlerResult report(Context&, Request&);
HandlerResult attachmentSession(Context&, Request&);
// Attachments are private objects whose addresses expire, so clients need a way to get a fresh
// one, unlike icons with their permanent address.
HandlerResult attachmentUrl(Context&, Request&);
HandlerResult vote(Context&, Request&);
HandlerResult addReaction(Context&, Request&);
HandlerResult removeReaction(Context&, Request&);
HandlerResult removeUserReaction(Context&, Request&);
HandlerResult clearReactions(Context&, Request&);
HandlerResult reactionDetails(Context&, Request&);
}  // namespace messages

}  // namespace vesmoro::chat
