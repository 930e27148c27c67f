import { businessLabel, useBusinessType } from "./business";
import { Icon } from "./icons";
import { visibleGroups } from "./screens";
import { useActions, useActiveTab, useDisplay, useGranted, useNavBadges, useSession } from "./state/AppState";

export function Nav() {
  const session = useSession();
  const granted = useGranted();
  const { barAvailable } = useDisplay();
  const activeTab = useActiveTab();
  const { setActiveTab } = useActions();
  const navBadges = useNavBadges();
  const kind = useBusinessType();
  if (!session) return null;
  const groups = visibleGroups({ role: session.role, granted, barAvailable });
  return (
    <nav className="app-nav" aria-label="الشاشات">
      {groups.map((group) => (
        <section key={group.title} className="nav-group" aria-label={group.title}>
          <h3 className="nav-group-title">{group.title}</h3>
          <ul>
            {group.items.map((item) => {
              const label = businessLabel(item.label, kind);
              const badge = navBadges[item.key];
              const icon = item.key === "BAR" && kind === "RESTAURANT" ? "KITCHEN" : item.key;
              return (
                <li key={item.key}>
                  <button
                    type="button"
                    className="nav-item"
                    data-tab={item.key}
                    aria-current={activeTab === item.key ? "page" : undefined}
                    title={label}
                    onClick={() => setActiveTab(item.key)}
                  >
                    <Icon name={icon} />
                    <span className="nav-label">{label}</span>
                    {badge && <span className={`nav-badge tone-${badge.tone}`}>{badge.text}</span>}
                  </button>
                </li>
              );
            })}
          </ul>
        </section>
      ))}
    </nav>
  );
}
