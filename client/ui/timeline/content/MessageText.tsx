import { memo, useMemo } from "react";
import { tokenizeContent } from "../../../core/records/content";
import { useServerStore } from "../../../core/servers/serverStore";
import type { Role, ServerMember } from "../../../core/records/types";
import { useT } from "../../i18n";
import { requestExternalLink } from "../../shell/ExternalLink/externalLinkStore";
import type { MentionNames } from "../model/summary";

const NO_MEMBERS: readonly ServerMember[] = [];
const NO_ROLES: readonly Role[] = [];

/** The name a user mention shows: the nickname, else the display name. */
export function memberLabel(member: Pick<ServerMember, "nickname" | "displayName"> | undefined): string | null {
  if (!member) return null;
  return member.nickname && member.nickname.trim() !== "" ? member.nickname : member.displayName;
}

/** Mention names of one server, for one-line summaries that show "@name" instead of tokens. */
export function useMentionNames(serverId: string): MentionNames {
  const members = useServerStore((s) => s.members[serverId] ?? NO_MEMBERS);
  const roles = useServerStore((s) => s.roles[serverId] ?? NO_ROLES);
  return useMemo(
    () => ({
      user: (id: string) => memberLabel(members.find((m) => m.userId === id)),
      role: (id: string) => roles.find((r) => r.id === id)?.name ?? null,
    }),
    [members, roles],
  );
}

interface Props {
  content: string;
  /** Outside a server (conversations) mention pills are plain. */
  serverId: string | null;
  onMentionClick?(userId: string, target: HTMLElement): void;
}

/**
 * Message text as React elements built from tokens: the text is only ever a
 * child string, so nothing in it can become markup or script.
 */
export const MessageText = memo(function MessageText({ content, serverId, onMentionClick }: Props) {
  const t = useT();
  const members = useServerStore((s) => (serverId ? (s.members[serverId] ?? NO_MEMBERS) : NO_MEMBERS));
  const roles = useServerStore((s) => (serverId ? (s.roles[serverId] ?? NO_ROLES) : NO_ROLES));
  const pieces = tokenizeContent(content);
  return (
    <>
      {pieces.map((piece, i) => {
        switch (piece.kind) {
          case "text":
            return <span key={i}>{piece.text}</span>;
          case "user": {
            const label = memberLabel(members.find((m) => m.userId === piece.userId)) ?? t("chat.mention.userFallback");
            if (!serverId || !onMentionClick) return <span key={i} className="mention-pill">{`@${label}`}</span>;
            return (
              <button key={i} type="button" className="mention-pill is-interactive" onClick={(e) => onMentionClick(piece.userId, e.currentTarget)}>
                {`@${label}`}
              </button>
            );
          }
          case "role": {
            const role = roles.find((r) => r.id === piece.roleId);
            const color = role?.colorHex ?? null;
            return (
              <span
                key={i}
                className={`mention-pill is-role${color ? " has-color" : ""}`}
                style={color ? ({ "--role-color": color } as React.CSSProperties) : undefined}
              >
                {`@${role?.name ?? t("chat.mention.roleFallback")}`}
              </span>
            );
          }
          case "broadcast":
            return (
              <span key={i} className="mention-pill is-broadcast">
                {piece.text}
              </span>
            );
          case "link":
            return (
              <a
                key={i}
                className="message-inline-link"
                href={piece.url}
                rel="noopener noreferrer"
                onClick={(e) => {
                  e.preventDefault();
                  requestExternalLink(piece.url, piece.url);
                }}
              >
                {piece.url}
              </a>
            );
        }
      })}
    </>
  );
});
