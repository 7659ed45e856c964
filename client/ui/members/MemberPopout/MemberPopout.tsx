import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { memberColor, shownName } from "../../../core/admin/hierarchy";
import { formatRelativeTime, useLocale, useT } from "../../i18n";
import { useMemberOverlays, type PopoutRequest } from "../memberOverlays";
import { useMemberTarget } from "../MemberMenu/useMenuTarget";
import { POPOUT_GUESS, popoutPosition, type Size } from "../model/placement";
import { MemberAvatar } from "../parts/MemberAvatar";
import { NoteField, POPOUT_NOTE_KEYS } from "../parts/NoteField";
import { useShownPresence } from "../parts/presence";
import { memberRoles, RoleChips } from "../parts/RoleChips";
import { useNote } from "../parts/useNote";

export function MemberPopout() {
  const request = useMemberOverlays((s) => s.popout);
  if (!request) return null;
  return <Popout key={`${request.serverId}:${request.userId}:${request.anchor.top}:${request.anchor.left}`} request={request} />;
}

/** Only members of the server get a popout; anyone else's request closes at once. */
function Popout({ request }: { request: PopoutRequest }) {
  const target = useMemberTarget(request.serverId, request.userId);
  const close = useMemberOverlays((s) => s.closePopout);
  const missing = target === null;
  useEffect(() => {
    if (missing) close();
  }, [missing, close]);
  return target ? <PopoutCard request={request} target={target} /> : null;
}

function PopoutCard({ request, target }: { request: PopoutRequest; target: NonNullable<ReturnType<typeof useMemberTarget>> }) {
  const t = useT();
  const locale = useLocale();
  const { member, ctx } = target;
  const note = useNote(member.userId, "members.popout.noteSaveFailed");
  const presence = useShownPresence(member.userId, member.status);
  const ref = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState<Size>(POPOUT_GUESS);
  const noteRef = useRef(note);
  noteRef.current = note;

  // The card's size follows its content (roles expand, the note loads).
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      const r = el.getBoundingClientRect();
      setSize((old) => (old.width === r.width && old.height === r.height ? old : { width: r.width, height: r.height }));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    // Another popout may have opened meanwhile (a click on the next row); that one stays.
    const closeAfterSave = () =>
      void noteRef.current.save().finally(() => {
        if (useMemberOverlays.getState().popout === request) useMemberOverlays.getState().closePopout();
      });
    const onPress = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) closeAfterSave();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      closeAfterSave();
    };
    const onScroll = (e: Event) => {
      if (!ref.current?.contains(e.target as Node)) closeAfterSave();
    };
    window.addEventListener("mousedown", onPress, true);
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("resize", closeAfterSave);
    window.addEventListener("scroll", onScroll, true);
    return () => {
      window.removeEventListener("mousedown", onPress, true);
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("resize", closeAfterSave);
      window.removeEventListener("scroll", onScroll, true);
    };
  }, []);

  const pos = popoutPosition(request.anchor, size, { width: window.innerWidth, height: window.innerHeight });
  useLayoutEffect(() => {
    ref.current?.style.setProperty("--popout-top", `${pos.top}px`);
    ref.current?.style.setProperty("--popout-left", `${pos.left}px`);
  }, [pos.top, pos.left]);

  const name = shownName(member);
  const color = memberColor(member, ctx.roles);
  const openProfile = async () => {
    await note.save();
    if (useMemberOverlays.getState().popout === request) useMemberOverlays.getState().closePopout();
    useMemberOverlays.getState().openProfile({ userId: member.userId, serverId: request.serverId });
  };
  return (
    <div ref={ref} className="member-popout" role="dialog" aria-label={name} data-user-id={member.userId}>
      <div className="member-banner" style={color ? { background: `linear-gradient(135deg, ${color}, color-mix(in srgb, ${color} 35%, #0b1530))` } : undefined} />
      <div className="member-popout-body">
        <button type="button" className="member-popout-avatar" title={t("members.popout.fullProfile")} aria-label={t("members.popout.fullProfile")} onClick={() => void openProfile()}>
          <MemberAvatar url={member.avatarUrl} name={name} status={presence} size="large" />
        </button>
        <h2 className="member-popout-name">
          {name}
          {member.isBot && <span className="member-bot-badge">{t("common.botBadge")}</span>}
        </h2>
        <p className="member-popout-username">@{member.username}</p>
        <p className="member-popout-meta">
          <span>{t(`presence.${presence}`)}</span>
          <span aria-hidden="true"> · </span>
          <span>{t("members.popout.inServer", { value: formatRelativeTime(locale, member.joinedAt) })}</span>
        </p>
        <section className="member-popout-roles">
          <h3 className="member-section-title">{t("members.popout.roles")}</h3>
          <RoleChips roles={memberRoles(member, ctx.roles)} limit={4} emptyKey="members.popout.rolesEmpty" />
        </section>
        <NoteField note={note} keys={POPOUT_NOTE_KEYS} />
      </div>
    </div>
  );
}
