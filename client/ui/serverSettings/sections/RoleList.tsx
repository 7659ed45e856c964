import { Fragment, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { mayManageRole, type ActorContext } from "../../../core/admin/hierarchy";
import { reorderedRoleIds, reorderRoles, ROLE_DRAG_THRESHOLD_PX } from "../../../core/admin/roles";
import type { Role } from "../../../core/records/types";
import { useT } from "../../i18n";

interface Drag {
  from: number;
  startY: number;
  moving: boolean;
  drop: number;
}

/** How many roles of the list the user may not manage: they stay on top and nothing lands above them. */
export function lockedCount(actor: ActorContext, ordered: readonly Role[]): number {
  return ordered.filter((r) => !mayManageRole(actor, r)).length;
}

function RoleDot({ role }: { role: Role }) {
  return <span className="role-dot" style={role.colorHex ? { background: role.colorHex } : undefined} aria-hidden="true" />;
}

/**
 * The role list, highest first. Roles the user may manage are dragged (after
 * a few pixels of movement, so a click still selects) or moved with Alt+Up
 * and Alt+Down; the new order goes to the service in one request.
 */
export function RoleList({ serverId, actor, ordered, everyone, selectedId, onSelect }: {
  serverId: string;
  actor: ActorContext;
  /** The roles other than the default one, in role order. */
  ordered: readonly Role[];
  everyone: Role | undefined;
  selectedId: string | undefined;
  onSelect(id: string): void;
}) {
  const t = useT();
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const rows = useRef(new Map<string, HTMLElement>());
  const locked = lockedCount(actor, ordered);

  useEffect(() => () => document.body.classList.remove("is-role-dragging"), []);

  const send = (from: number, drop: number) => {
    const ids = reorderedRoleIds(ordered, from, drop, locked);
    if (ids) void reorderRoles(serverId, ids);
  };

  const dropIndexAt = (y: number) => {
    let index = 0;
    ordered.forEach((r, i) => {
      const box = rows.current.get(r.id)?.getBoundingClientRect();
      if (box && y > box.top + box.height / 2) index = i + 1;
    });
    return Math.max(index, locked);
  };

  const update = (next: Drag | null) => {
    dragRef.current = next;
    setDrag(next);
  };

  const onPointerDown = (e: PointerEvent<HTMLButtonElement>, index: number) => {
    if (e.button !== 0 || !mayManageRole(actor, ordered[index]!)) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    update({ from: index, startY: e.clientY, moving: false, drop: index });
  };
  const onPointerMove = (e: PointerEvent<HTMLButtonElement>) => {
    const d = dragRef.current;
    if (!d) return;
    const moving = d.moving || Math.abs(e.clientY - d.startY) >= ROLE_DRAG_THRESHOLD_PX;
    if (moving && !d.moving) document.body.classList.add("is-role-dragging");
    if (moving) update({ ...d, moving, drop: dropIndexAt(e.clientY) });
  };
  const onPointerUp = () => {
    const d = dragRef.current;
    update(null);
    document.body.classList.remove("is-role-dragging");
    if (d?.moving) send(d.from, d.drop);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>, index: number) => {
    if (!e.altKey || (e.key !== "ArrowUp" && e.key !== "ArrowDown")) return;
    e.preventDefault();
    if (mayManageRole(actor, ordered[index]!)) send(index, e.key === "ArrowUp" ? index - 1 : index + 2);
  };

  const slot = (i: number) => drag?.moving && drag.drop === i && <div className="role-drop-slot" aria-hidden="true" />;
  const row = (role: Role, index: number | null) => (
    <button
      key={role.id}
      ref={(el) => void (el ? rows.current.set(role.id, el) : rows.current.delete(role.id))}
      type="button"
      className={`role-row${role.id === selectedId ? " is-active" : ""}${drag?.moving && drag.from === index ? " is-dragging" : ""}${
        index !== null && mayManageRole(actor, role) ? " is-draggable" : ""
      }`}
      data-role-id={role.id}
      aria-pressed={role.id === selectedId}
      onClick={() => onSelect(role.id)}
      onPointerDown={index === null ? undefined : (e) => onPointerDown(e, index)}
      onPointerMove={index === null ? undefined : onPointerMove}
      onPointerUp={index === null ? undefined : onPointerUp}
      onPointerCancel={index === null ? undefined : onPointerUp}
      onKeyDown={index === null ? undefined : (e) => onKeyDown(e, index)}
    >
      <RoleDot role={role} />
      <span className="role-row-name">{role.isSystemDefault ? t("serverSettings.roles.defaultChip") : role.name}</span>
    </button>
  );

  return (
    <div className="role-list">
      {ordered.map((r, i) => (
        <Fragment key={r.id}>
          {slot(i)}
          {row(r, i)}
        </Fragment>
      ))}
      {slot(ordered.length)}
      {everyone && row(everyone, null)}
    </div>
  );
}
